// Atomic file write under a temporary name that carries the process id.
#include "runtime/atomic_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

int file_flush_to_disk(FILE* file) {
    if (file == nullptr || std::fflush(file) != 0) return 0;
    return fsync(fileno(file)) == 0 ? 1 : 0;
}

namespace psx {

bool atomic_write_file(const std::string& path, std::string_view bytes, std::string* error) {
    auto fail = [error](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (path.empty() || !std::filesystem::path(path).has_filename()) return fail("destination has no filename");
    const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
    FILE* out = std::fopen(temporary.c_str(), "wb");
    bool good = false;
    if (out != nullptr) {
        good = (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
        good = file_flush_to_disk(out) && good;
        good = std::fclose(out) == 0 && good;
    }
    if (!good) {
        std::remove(temporary.c_str());
        return fail("temporary write failed");
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        std::remove(temporary.c_str());
        return fail(std::strerror(code));
    }
    return true;
}

}  // namespace psx
