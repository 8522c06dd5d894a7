// Memory-card usability as the game will find it: the same file checks its card slots make.
#include "launcher/model/card_usability.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The nearest folder above `path` that exists: the game makes the missing ones below it.
std::string existing_parent(const std::string& path) {
    std::string folder = path;
    struct stat info {};
    do {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos) return ".";
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    } while (folder != "/" && stat(folder.c_str(), &info) != 0);
    return folder;
}

}  // namespace

int launcher_card_unusable_note(const char* path, char* note, size_t size) {
    if (path == nullptr || path[0] == '\0' || note == nullptr || size == 0) return 0;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    struct stat info {};
    if (stat(path, &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            std::snprintf(note, size, "%s is a folder, not a card file: the game runs without this card.", name);
            return 1;
        }
        if (access(path, R_OK) != 0) {
            std::snprintf(note, size, "%s cannot be read (%s): the game runs without this card.", name,
                          std::strerror(errno));
            return 1;
        }
        if (access(path, W_OK) != 0) {
            std::snprintf(note, size, "%s cannot be written (%s): the game reads it, but saves to it fail.", name,
                          std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (errno != ENOENT) {
        std::snprintf(note, size, "%s cannot be read (%s): the game runs without this card.", name, std::strerror(errno));
        return 1;
    }
    const std::string folder = existing_parent(path);
    if (access(folder.c_str(), W_OK) != 0) {
        std::snprintf(note, size, "No card can be created as %s in %s (%s): the game runs without this card.", name,
                      folder.c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}
