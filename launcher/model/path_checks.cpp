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
