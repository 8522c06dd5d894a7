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
#include <functional>
#include <string_view>

#include "runtime/path_trust.h"

namespace {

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

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

constexpr std::string_view kMark = ".psxzorv-";
constexpr std::string_view kEnd = ".tmp";
// The base of fresh_file's temporaries, whose older names were marked by it alone.
constexpr std::string_view kFreshFileBase = ".psxzorv-write";

bool ends_with(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The writer's process id when `name` is a temporary of today's naming: "<base>.psxzorv-<pid>.tmp"
// or "<base>.psxzorv-<pid>-<n>.tmp", with a non-empty base. No other program makes such a name.
bool marked_owner(std::string_view name, pid_t* pid) {
    if (!ends_with(name, kEnd)) return false;
    name.remove_suffix(kEnd.size());
    const size_t mark = name.rfind(kMark);
    if (mark == std::string_view::npos || mark == 0) return false;
    std::string_view number = name.substr(mark + kMark.size());
    const size_t dash = number.find('-');
    if (dash != std::string_view::npos) {
        if (!all_digits(number.substr(dash + 1))) return false;
        number = number.substr(0, dash);
    }
    return parse_pid(number.data(), number.size(), pid);
}

// Splits "<rest>.<digits>" into rest and digits; false when `text` does not end that way.
bool split_number(std::string_view text, std::string_view* rest, std::string_view* digits) {
    const size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || !all_digits(text.substr(dot + 1))) return false;
    *rest = text.substr(0, dot);
    *digits = text.substr(dot + 1);
    return true;
}

// The writer's process id when `name` is a temporary of the naming of earlier versions, which
// carried no mark: "<base>.<pid>.tmp", "<base>.<n>.<pid>.tmp" and a card's "<base>.tmp.<pid>.<n>".
// A player's "thesis.2023.tmp" has that form too, so a name counts only when `ours` accepts its
// base as a file this program writes there.
bool older_owner(std::string_view name, const std::function<bool(std::string_view)>& ours, pid_t* pid) {
    std::string_view rest, digits, base, n;
    if (ends_with(name, kEnd) && split_number(name.substr(0, name.size() - kEnd.size()), &rest, &digits) &&
        !rest.empty()) {
        const bool numbered = split_number(rest, &base, &n) && !base.empty() && ours(base);
        if ((ours(rest) || numbered) && parse_pid(digits.data(), digits.size(), pid)) return true;
    }
    if (split_number(name, &rest, &n) && split_number(rest, &rest, &digits) && ends_with(rest, kEnd)) {
        base = rest.substr(0, rest.size() - kEnd.size());
        return !base.empty() && ours(base) && parse_pid(digits.data(), digits.size(), pid);
    }
    return false;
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
        // A name left by a crashed process whose id came back is passed over, never reused.
        *name = std::string(base) + std::string(kMark) + pid + (n == 0 ? "" : "-" + std::to_string(n)) +
                std::string(kEnd);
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
    const std::string end = path_write_target(path);
    if (end.empty() || end.size() >= size) return 0;
    std::memcpy(target, end.c_str(), end.size() + 1);
    return 1;
}

int atomic_write_protected(const char* target) {
    struct stat st;
    // A link left at the end is replaced by the new file, so only a file itself can be protected.
    if (target == nullptr || lstat(target, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    // The permission bits decide for root too, which access checks let write anything.
    if ((st.st_mode & 0222) == 0) return 1;
    return faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0 && errno == EACCES ? 1 : 0;
}

void atomic_write_keep_mode(int fd, const char* target) {
    struct stat st;
    // Never the status of what a link left at the end leads to: another user's file must not lend
    // the new one its owner.
    if (fd < 0 || target == nullptr || lstat(target, &st) != 0 || !S_ISREG(st.st_mode)) return;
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

namespace {

int remove_stale_in(const char* folder, const std::function<bool(std::string_view)>& ours) {
    if (folder == nullptr || folder[0] == '\0') return 0;
    const int dir_fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return 0;
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return 0;
    }
    const auto older_ours = [&ours](std::string_view base) { return base == kFreshFileBase || (ours && ours(base)); };
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        pid_t owner = 0;
        struct stat st;
        if (!marked_owner(entry->d_name, &owner) && !older_owner(entry->d_name, older_ours, &owner)) continue;
        if (process_alive(owner)) continue;
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

}  // namespace

int atomic_write_remove_stale(const char* folder, int (*writes_here)(const char* base)) {
    if (writes_here == nullptr) return remove_stale_in(folder, nullptr);
    return remove_stale_in(folder,
                           [writes_here](std::string_view base) { return writes_here(std::string(base).c_str()) != 0; });
}

int atomic_write_remove_stale_beside(const char* path) {
    char target[PATH_MAX];
    if (path == nullptr || path[0] == '\0' || !atomic_write_target(path, target, sizeof target)) return 0;
    const std::string folder = folder_of(target);
    const char* slash = std::strrchr(target, '/');
    const std::string_view name = slash == nullptr ? target : slash + 1;
    return remove_stale_in(folder.c_str(), [name](std::string_view base) { return base == name; });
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
    const int fd = open_fresh_temporary(target, 0644, &temporary);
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
