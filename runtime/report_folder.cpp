// Where the run's reports go, and their signal-safe writer.
#include "runtime/report_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

char s_folder[PATH_MAX];

constexpr int kFreshNameTries = 100;

// Appends `text` at `used`; false when it does not fit with its terminator.
bool put(char* buffer, size_t size, size_t* used, const char* text) {
    const size_t n = std::strlen(text);
    if (*used + n >= size) return false;
    std::memcpy(buffer + *used, text, n + 1);
    *used += n;
    return true;
}

// `value` in decimal, written with no library call that a signal handler may not make.
void decimal(unsigned long value, char* text) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
    text[n] = '\0';
}

// "<path>.psxzorv-<pid>[-<n>].tmp", the naming of the program's other temporaries, so that one left
// by a run that ended midway is known as a leftover.
bool temporary_name(const char* path, int n, char* buffer, size_t size) {
    char pid[24];
    char number[24];
    decimal(static_cast<unsigned long>(getpid()), pid);
    decimal(static_cast<unsigned long>(n), number);
    size_t used = 0;
    return put(buffer, size, &used, path) && put(buffer, size, &used, ".psxzorv-") && put(buffer, size, &used, pid) &&
           (n == 0 || (put(buffer, size, &used, "-") && put(buffer, size, &used, number))) &&
           put(buffer, size, &used, ".tmp");
}

}  // namespace

void report_folder_set(const char* folder) {
    s_folder[0] = '\0';
    if (folder == nullptr || std::strlen(folder) >= sizeof s_folder) return;
    std::memcpy(s_folder, folder, std::strlen(folder) + 1);
}

int report_folder_path(const char* name, char* buffer, size_t size) {
    if (name == nullptr || buffer == nullptr || size == 0) return 0;
    size_t used = 0;
    buffer[0] = '\0';
    if (s_folder[0] != '\0') {
        const bool slash = s_folder[std::strlen(s_folder) - 1] == '/';
        if (!put(buffer, size, &used, s_folder) || (!slash && !put(buffer, size, &used, "/"))) return 0;
    }
    return put(buffer, size, &used, name) ? 1 : 0;
}

int report_folder_open(const char* name, char* temporary, size_t size) {
    char path[PATH_MAX];
    if (!report_folder_path(name, path, sizeof path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int n = 0; n < kFreshNameTries; ++n) {
        if (!temporary_name(path, n, temporary, size)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

int report_folder_commit(int fd, const char* temporary, const char* name, bool good) {
    char path[PATH_MAX];
    int failure = good ? 0 : EIO;
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0 && !report_folder_path(name, path, sizeof path)) failure = ENAMETOOLONG;
    if (failure == 0 && rename(temporary, path) != 0) failure = errno;
    if (failure != 0) unlink(temporary);
    return failure;
}

int report_folder_write(const char* name, const char* bytes, size_t size) {
    char temporary[PATH_MAX + 64];
    const int fd = report_folder_open(name, temporary, sizeof temporary);
    if (fd < 0) return errno;
    int failure = 0;
    size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failure = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<size_t>(n);
    }
    const int committed = report_folder_commit(fd, temporary, name, failure == 0);
    return failure != 0 ? failure : committed;
}
