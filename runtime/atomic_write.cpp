// Atomic file write under a temporary name that carries the process id.
#include "runtime/atomic_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kMaxLinkHops = 40;

int (*s_fault)(const char* target) = nullptr;

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Reads a run of decimal digits as a process id; false when there are none or it overflows.
bool parse_pid(const char* digits, size_t length, pid_t* pid) {
    if (length == 0 || length > 9) return false;
    long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (digits[i] < '0' || digits[i] > '9') return false;
        value = value * 10 + (digits[i] - '0');
    }
    if (value <= 0) return false;
    *pid = pid_t(value);
    return true;
}

bool all_digits(const char* text, size_t length) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
}

// The writer's process id when `name` is one of our temporary names: "<base>.<pid>.tmp" or
// "<base>.tmp.<pid>.<n>", with a non-empty base.
bool temporary_owner(const char* name, pid_t* pid) {
    const size_t n = std::strlen(name);
    if (n > 5 && std::strcmp(name + n - 4, ".tmp") == 0) {
        const size_t end = n - 4;
        size_t start = end;
        while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
        if (start > 1 && start < end && name[start - 1] == '.') return parse_pid(name + start, end - start, pid);
    }
    const char* last_dot = std::strrchr(name, '.');
    if (last_dot == nullptr || !all_digits(last_dot + 1, std::strlen(last_dot + 1))) return false;
    const char* pid_start = last_dot;
    while (pid_start > name && pid_start[-1] != '.') --pid_start;
    if (pid_start - name < 6 || std::strncmp(pid_start - 5, ".tmp.", 5) != 0) return false;
    return parse_pid(pid_start, size_t(last_dot - pid_start), pid);
}

bool process_alive(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr int kFreshNameTries = 100;

}  // namespace

int open_fresh_temporary(const char* base, mode_t mode, std::string* name) {
    if (base == nullptr || base[0] == '\0' || name == nullptr) return -1;
    const std::string pid = std::to_string(getpid());
    for (int n = 0; n < kFreshNameTries; ++n) {
        // A name left by a crashed process whose id came back is passed over, never reused; the id
        // stays last so that the stale sweep still finds the writer.
        *name = std::string(base) + (n == 0 ? "" : "." + std::to_string(n)) + "." + pid + ".tmp";
        const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int file_flush_to_disk(FILE* file) {
    if (file == nullptr || std::fflush(file) != 0) return 0;
    return fsync(fileno(file)) == 0 ? 1 : 0;
}

int atomic_write_target(const char* path, char* target, size_t size) {
    if (path == nullptr || target == nullptr || size == 0) return 0;
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (current.size() >= size) return 0;
            std::memcpy(target, current.c_str(), current.size() + 1);
            return 1;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n <= 0) return 0;
        link[n] = '\0';
        current = link[0] == '/' ? std::string(link) : folder_of(current) + "/" + link;
    }
    return 0;
}

int atomic_write_protected(const char* target) {
    struct stat st;
    if (target == nullptr || stat(target, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // The permission bits decide for root too, which access checks let write anything.
    if ((st.st_mode & 0222) == 0) return 1;
    return faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0 && errno == EACCES ? 1 : 0;
}

void atomic_write_keep_mode(int fd, const char* target) {
    struct stat st;
    if (fd < 0 || target == nullptr || stat(target, &st) != 0 || !S_ISREG(st.st_mode)) return;
    // Only root may give the file back to its owner; for anyone else this fails and changes nothing.
    const int given = fchown(fd, st.st_uid, st.st_gid);
    (void)given;
    fchmod(fd, st.st_mode & 07777);
}

int atomic_write_sync_folder(const char* target) {
    if (target == nullptr) return 0;
    const int fd = open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced ? 1 : 0;
}

int atomic_write_remove_stale(const char* folder) {
    if (folder == nullptr || folder[0] == '\0') return 0;
    const int dir_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return 0;
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        pid_t owner = 0;
        struct stat st;
        if (!temporary_owner(entry->d_name, &owner) || process_alive(owner)) continue;
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

int atomic_write_remove_stale_beside(const char* path) {
    char target[PATH_MAX];
    if (path == nullptr || path[0] == '\0' || !atomic_write_target(path, target, sizeof target)) return 0;
    return atomic_write_remove_stale(folder_of(target).c_str());
}

void atomic_write_set_fault(int (*fails)(const char* target)) { s_fault = fails; }

int atomic_write_faulted(const char* target) {
    return s_fault != nullptr && target != nullptr && s_fault(target) ? 1 : 0;
}

namespace psx {

namespace {

thread_local std::string t_last_failure;

}  // namespace

const std::string& atomic_write_last_failure() { return t_last_failure; }

bool atomic_write_stage(const std::string& path, std::string_view bytes, AtomicWriteStage* stage, std::string* error) {
    auto fail = [error](const std::string& reason) {
        t_last_failure = reason;
        if (error) *error = reason;
        return false;
    };
    if (stage == nullptr) return fail("no stage");
    stage->temporary.clear();
    stage->target.clear();
    if (path.empty() || !std::filesystem::path(path).has_filename()) return fail("destination has no filename");
    char target[PATH_MAX];
    if (!atomic_write_target(path.c_str(), target, sizeof target)) return fail("destination link cannot be followed");
    if (atomic_write_protected(target)) return fail("destination is write-protected");
    std::string temporary;
    const int fd = open_fresh_temporary(target, 0666, &temporary);
    if (fd < 0) return fail(std::string("cannot create a file in its folder: ") + std::strerror(errno));
    atomic_write_keep_mode(fd, target);
    bool good = !atomic_write_faulted(target) && write_all(fd, bytes.data(), bytes.size());
    good = fsync(fd) == 0 && good;
    good = close(fd) == 0 && good;
    if (!good) {
        unlink(temporary.c_str());
        return fail("temporary write failed");
    }
    stage->temporary = temporary;
    stage->target = target;
    t_last_failure.clear();
    return true;
}

bool atomic_write_commit(AtomicWriteStage* stage, std::string* error) {
    if (stage == nullptr || stage->temporary.empty()) {
        t_last_failure = "nothing staged";
        if (error) *error = t_last_failure;
        return false;
    }
    if (std::rename(stage->temporary.c_str(), stage->target.c_str()) != 0) {
        const int code = errno;
        atomic_write_discard(stage);
        t_last_failure = std::strerror(code);
        if (error) *error = t_last_failure;
        return false;
    }
    atomic_write_sync_folder(stage->target.c_str());
    stage->temporary.clear();
    t_last_failure.clear();
    return true;
}

void atomic_write_discard(AtomicWriteStage* stage) {
    if (stage == nullptr || stage->temporary.empty()) return;
    unlink(stage->temporary.c_str());
    stage->temporary.clear();
}

bool atomic_write_file(const std::string& path, std::string_view bytes, std::string* error) {
    AtomicWriteStage stage;
    return atomic_write_stage(path, bytes, &stage, error) && atomic_write_commit(&stage, error);
}

}  // namespace psx
