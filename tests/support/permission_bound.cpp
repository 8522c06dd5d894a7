// File permission bits that bind even root, and a path locked for a while.
#include "support/permission_bound.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testsupport {

namespace {

// Clears the permission-override capabilities from the calling thread's effective set; the sets
// before go to `saved` (when given). False when they could not be read or set.
bool drop_overrides(__user_cap_data_struct (*saved)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    if (saved != nullptr) std::memcpy(*saved, data, sizeof data);
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

int bound_by_permissions(const std::string& path, int (*write)(const char* path)) {
    const pid_t child = fork();
    if (child == 0) {
        if (!drop_overrides(nullptr)) _exit(2);
        _exit(write(path.c_str()));
    }
    if (child < 0) return -1;
    int status = 0;
    pid_t waited = -1;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

PermissionBoundScope::PermissionBoundScope() {
    __user_cap_data_struct saved[2]{};
    static_assert(sizeof saved == sizeof saved_);
    active_ = drop_overrides(&saved);
    std::memcpy(saved_, saved, sizeof saved);
}

PermissionBoundScope::~PermissionBoundScope() {
    if (!active_) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    std::memcpy(data, saved_, sizeof data);
    // Later tests on this thread would run without the capabilities and fail in odd ways.
    if (syscall(SYS_capset, &header, data) != 0) ADD_FAILURE() << "could not give the capabilities back";
}

ScopedNoPermissions::ScopedNoPermissions(const std::string& path) : path_(path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    locked_ = chmod(path.c_str(), 0) == 0;
}

ScopedNoPermissions::~ScopedNoPermissions() {
    if (locked_ && chmod(path_.c_str(), mode_) != 0) ADD_FAILURE() << "could not give " << path_ << " its mode back";
}

}  // namespace testsupport
