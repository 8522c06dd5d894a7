// Atomic file write under a temporary name that carries the process id.
#include "frontend/frame_loop/atomic_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace psx {

bool atomic_write_file(const std::string& path, std::string_view bytes, std::string* error) {
    auto fail = [error](const std::string& reason) {
        if (error) *error = reason;
        return false;
    };
    if (path.empty() || !std::filesystem::path(path).has_filename()) return fail("destination has no filename");
    const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
    bool good = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (out) {
            out.write(bytes.data(), std::streamsize(bytes.size()));
            out.flush();
            out.close();
            good = !out.fail();
        }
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
