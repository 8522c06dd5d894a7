#include "launcher/model/path_checks.h"

#include <cstdio>

bool launcher_path_opens(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}

const char* launcher_path_file_part(const char* path) {
    const char* part = path;
    for (const char* c = path; *c != '\0'; ++c) {
        if (*c == '/' || *c == '\\') part = c + 1;
    }
    return part;
}

bool launcher_read_file(const char* path, std::vector<uint8_t>& data) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    data.clear();
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) data.insert(data.end(), chunk, chunk + got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}
