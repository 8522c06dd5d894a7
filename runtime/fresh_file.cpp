// Files written through a fresh temporary name and renamed into place.
#include "runtime/fresh_file.h"

#include <unistd.h>

#include "runtime/atomic_write.h"

FILE* fresh_file_open(const char* path, std::string* temporary) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    // A short name of its own in the destination's folder, so a destination name of full length
    // still leaves room for the temporary's.
    const std::string target = path;
    const size_t slash = target.rfind('/');
    const std::string base = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".psxzorv-write";
    const int fd = open_fresh_temporary(base.c_str(), 0644, temporary);
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w");
    if (file == nullptr) {
        close(fd);
        std::remove(temporary->c_str());
    }
    return file;
}

int fresh_file_commit(FILE* file, const std::string& temporary, const char* path) {
    bool good = std::ferror(file) == 0;
    good = std::fclose(file) == 0 && good;
    good = good && std::rename(temporary.c_str(), path) == 0;
    if (!good) std::remove(temporary.c_str());
    return good ? 1 : 0;
}
