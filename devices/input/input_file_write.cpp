// Replacing a host-input file: a temporary file beside it, flushed, then renamed over it.
#include "devices/input/input_file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

bool input_write_file_atomic(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".tmpXXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    const bool written = done == bytes.size() && fsync(fd) == 0;
    // mkstemp makes the file 0600; a binding file is as readable as any other the user keeps.
    fchmod(fd, 0644);
    if (close(fd) != 0 || !written || std::rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}
