// Reading files that come from outside the program: regular files only, opened without waiting,
// their size checked before anything is read.
#include "runtime/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Opens `path` without waiting and checks it is a regular file of at most `limit` bytes: the
// descriptor (blocking again) and its size, or -1 with *reason set and errno kept.
int open_checked(const char* path, uint64_t limit, uint64_t* size, std::string* reason) {
    // O_NONBLOCK: opening a FIFO for reading waits for a writer otherwise.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        *reason = std::strerror(error);
        errno = error;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        *reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        *reason = S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
    } else if (uint64_t(info.st_size) > limit) {
        *reason = "it is larger than " + bounded_file_size_text(limit);
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        *size = uint64_t(info.st_size);
        return fd;
    }
    ::close(fd);
    errno = EINVAL;
    return -1;
}

// Reads up to `limit` bytes of `fd` into `out`, plus one byte to tell a file that grew meanwhile.
template <typename Buffer>
bool read_bounded(int fd, uint64_t size, uint64_t limit, Buffer* out, std::string* reason) {
    try {
        out->resize(size_t(size < limit ? size + 1 : limit + 1));
    } catch (const std::bad_alloc&) {
        *reason = "out of memory";
        return false;
    }
    size_t done = 0;
    while (done < out->size()) {
        const ssize_t got = ::read(fd, reinterpret_cast<char*>(out->data()) + done, out->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *reason = std::strerror(errno);
            return false;
        }
        if (got == 0) break;
        done += size_t(got);
    }
    if (done > limit) {
        *reason = "it is larger than " + bounded_file_size_text(limit);
        return false;
    }
    out->resize(done);
    return true;
}

template <typename Buffer>
bool read_whole(const std::string& path, uint64_t limit, Buffer* out, std::string* reason) {
    std::string unused;
    if (reason == nullptr) reason = &unused;
    reason->clear();
    out->clear();
    uint64_t size = 0;
    const int fd = open_checked(path.c_str(), limit, &size, reason);
    if (fd < 0) return false;
    const bool ok = read_bounded(fd, size, limit, out, reason);
    ::close(fd);
    if (!ok) {
        out->clear();
        errno = EINVAL;
    }
    return ok;
}

}  // namespace

std::string bounded_file_size_text(uint64_t bytes) {
    if (bytes != 0 && bytes % (uint64_t(1) << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes != 0 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

FILE* bounded_file_open(const char* path, uint64_t limit, std::string* reason) {
    std::string unused;
    if (reason == nullptr) reason = &unused;
    reason->clear();
    uint64_t size = 0;
    const int fd = open_checked(path, limit, &size, reason);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) {
        const int error = errno;
        *reason = std::strerror(error);
        ::close(fd);
        errno = error == ENOENT || error == ENOTDIR ? EINVAL : error;
    }
    return file;
}

bool bounded_file_read_text(const std::string& path, uint64_t limit, std::string* text, std::string* reason) {
    return read_whole(path, limit, text, reason);
}

bool bounded_file_read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* reason) {
    if (!read_whole(path, limit, bytes, reason)) return false;
    if (!bytes->empty()) return true;
    if (reason != nullptr) *reason = "it is empty";
    errno = EINVAL;
    return false;
}
