// Reading a pack's files: regular files only, their size checked before anything is read.
#include "gpu/textures/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

bool refuse(std::string* reason, const std::string& text) {
    if (reason != nullptr) *reason = text;
    return false;
}

std::string mebibytes(uint64_t bytes) {
    return bytes % (uint64_t(1) << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

}  // namespace

bool bounded_file_read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes, std::string* reason) {
    if (reason != nullptr) reason->clear();
    bytes->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return refuse(reason, std::strerror(errno));
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) refuse(reason, std::strerror(errno));
    else if (!S_ISREG(info.st_mode)) ok = refuse(reason, "not a regular file");
    else if (info.st_size <= 0) ok = refuse(reason, "the file is empty");
    else if (uint64_t(info.st_size) > limit) ok = refuse(reason, "the file exceeds " + mebibytes(limit));
    if (ok) {
        try {
            bytes->resize(size_t(info.st_size));
        } catch (const std::bad_alloc&) {
            ok = refuse(reason, "out of memory");
        }
    }
    size_t done = 0;
    while (ok && done < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = refuse(reason, std::strerror(errno));
        else if (got == 0) ok = refuse(reason, "the file shrank while it was read");
        else done += size_t(got);
    }
    ::close(fd);
    if (!ok) bytes->clear();
    return ok;
}
