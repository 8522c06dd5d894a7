// Files a reader has to pass over without reading them: a FIFO, which would wait for a writer; a
// link to /dev/zero, which never ends; and a regular file one byte past 16 MiB.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace testsupport {

struct UnreadableFile {
    const char* kind;
    const char* reason;  // what the reader says of it
};

inline constexpr UnreadableFile kUnreadableFiles[] = {{"fifo", "it is not a regular file"},
                                                      {"zero", "it is not a regular file"},
                                                      {"large", "it is larger than 16 MiB"}};

// Makes `path` a file of `file.kind`; the large one begins with `head`. False when it could not be made.
inline bool make_unreadable_file(const std::filesystem::path& path, const UnreadableFile& file,
                                 const std::string& head = "") {
    const std::string kind = file.kind;
    std::error_code ec;
    if (kind == "fifo") return ::mkfifo(path.c_str(), 0600) == 0;
    if (kind == "zero") {
        std::filesystem::create_symlink("/dev/zero", path, ec);
        return !ec;
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << head;
        if (!out.flush()) return false;
    }
    std::filesystem::resize_file(path, (uintmax_t(16) << 20) + 1, ec);
    return !ec;
}

}  // namespace testsupport
