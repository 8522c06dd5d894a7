// Ownership and write-permission tests of files and folders the product runs or reads settings from,
// and the makers of folders and files that no other user can write.
#include "runtime/path_trust.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

FILE* path_create_file(const char* path, const char* how) {
    if (path == nullptr || how == nullptr || (how[0] != 'w' && how[0] != 'a')) {
        errno = EINVAL;
        return nullptr;
    }
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (how[0] == 'a' ? O_APPEND : O_TRUNC);
    if (std::strchr(how, 'x') != nullptr) flags |= O_EXCL;
    const int fd = open(path, flags, 0644);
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
