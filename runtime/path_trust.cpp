// Ownership and write-permission tests of files and folders the product runs or reads settings from,
// the makers of folders and files that no other user can write, and the opening of files for writing
// that never goes through another user's link or waits on a FIFO.
#include "runtime/path_trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

uid_t path_trust_user(void) { return geteuid(); }

std::string path_trust_problem(const std::string& path, const struct stat& st, uid_t user, bool root_may_own) {
    if (S_ISLNK(st.st_mode)) return path + " is a symbolic link";
    if (st.st_uid != user && !(root_may_own && st.st_uid == 0)) {
        return path + " belongs to another user (uid " + std::to_string(st.st_uid) + ")";
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return path + ((st.st_mode & S_IWOTH) != 0 ? " is writable by every user" : " is writable by its group");
    }
    return {};
}

std::string path_trust_problem_at(const std::string& path, uid_t user, bool root_may_own) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "cannot examine " + path + ": " + std::strerror(errno);
    return path_trust_problem(path, st, user, root_may_own);
}

std::string path_trust_problem_below(const std::string& folder, const std::string& relative, uid_t user) {
    std::string entry = folder;
    if (entry.empty() || entry.back() != '/') entry += '/';
    entry += relative;
    if (std::string why = path_trust_problem_at(entry, user, true); !why.empty()) return why;
    for (size_t slash = entry.rfind('/'); slash != std::string::npos && slash > folder.size(); slash = entry.rfind('/')) {
        entry.resize(slash);
        if (std::string why = path_trust_problem_at(entry, user, true); !why.empty()) return why;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return "cannot examine " + folder + ": " + std::strerror(errno);
    return path_trust_problem(folder, st, user, true);
}

int path_make_folders(const std::string& folder) {
    if (folder.empty()) return ENOENT;
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string prefix = folder.substr(0, at);
        if (prefix.back() == '/') continue;
        if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    }
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

namespace {

constexpr int kMaxLinkHops = 40;

std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A link that the user made in a folder no one else can change: where it leads is where they meant
// the file to be.
bool link_made_on_purpose(const std::string& link, const struct stat& st, uid_t user) {
    if (st.st_uid != user) return false;
    const std::string folder = folder_of(link);
    struct stat holder;
    return stat(folder.c_str(), &holder) == 0 && path_trust_problem(folder, holder, user, true).empty();
}

}  // namespace

std::string path_write_target(const std::string& path, bool* at_link) {
    if (at_link != nullptr) *at_link = false;
    const uid_t user = path_trust_user();
    std::string current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (!link_made_on_purpose(current, st, user)) {
            if (at_link != nullptr) *at_link = true;
            return current;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), link, sizeof link - 1);
        if (n <= 0) return {};
        link[n] = '\0';
        current = link[0] == '/' ? std::string(link) : folder_of(current) + "/" + link;
    }
    return {};
}

int path_create_descriptor(const char* path, int flags) {
    if (path == nullptr || (flags & ~(O_ACCMODE | O_APPEND | O_TRUNC | O_EXCL)) != 0 || (flags & O_ACCMODE) == O_RDONLY) {
        errno = EINVAL;
        return -1;
    }
    // An exclusive open makes a new file at the name itself and never opens what is there.
    const bool fresh = (flags & O_EXCL) != 0;
    bool at_link = false;
    const std::string target = fresh ? std::string(path) : path_write_target(path, &at_link);
    if (target.empty() || at_link) {
        errno = ELOOP;
        return -1;
    }
    // A device is not even opened, for opening one can act on it; what is opened is looked at again.
    struct stat st;
    if (!fresh && lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    // O_NONBLOCK lets a FIFO put there meanwhile fail or open at once instead of waiting for a
    // reader; the status of what was opened then decides before anything is written or truncated.
    const int fd = open(target.c_str(), (flags & ~O_TRUNC) | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return -1;
    int code = 0;
    if (fstat(fd, &st) != 0) {
        code = errno;
    } else if (!S_ISREG(st.st_mode)) {
        code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (fcntl(fd, F_SETFL, flags & O_APPEND) != 0 || ((flags & O_TRUNC) != 0 && ftruncate(fd, 0) != 0)) {
        code = errno;
    }
    if (code != 0) {
        close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

FILE* path_create_file(const char* path, const char* how) {
    if (path == nullptr || how == nullptr || (how[0] != 'w' && how[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    int flags = O_WRONLY | (how[0] == 'a' ? O_APPEND : O_TRUNC);
    if (std::strchr(how, 'x') != nullptr) flags |= O_EXCL;
    const int fd = path_create_descriptor(path, flags);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, how[0] == 'a' ? "a" : "w");
    if (file == nullptr) {
        const int code = errno;
        close(fd);
        errno = code;
    }
    return file;
}

void path_mask_others_write(void) {
    // umask can only be read by setting it; at process entry no other thread creates files meanwhile.
    const mode_t mask = umask(022);
    umask(mask | 022);
}
