// Cache files of the last good image.
#include "launcher/setup/image_cache.h"
#include "launcher/model/path_checks.h"
#include "runtime/path_trust.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool has_separator(const char* name) { return std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr; }

// The places of a cache file: the name itself (current folder), then beside the executable; a name
// with a separator is its only place.
int cache_places(const char* name, std::string (&places)[2]) {
    places[0] = name;
    if (has_separator(name)) return 1;
    const std::string folder = launcher_exe_folder();
    if (folder.empty()) return 1;
    places[1] = folder + name;
    return 2;
}

bool read_first_line(const std::string& file_path, char* out, size_t size) {
    FILE* file = std::fopen(file_path.c_str(), "rb");
    if (file == nullptr) return false;
    char line[1024] = {};
    const bool got = std::fgets(line, sizeof line, file) != nullptr;
    std::fclose(file);
    if (!got) return false;
    line[std::strcspn(line, "\r\n")] = '\0';
    if (!launcher_path_opens(line)) return false;
    std::snprintf(out, size, "%s", line);
    return true;
}

bool try_name(const char* name, char* out, size_t size) {
    std::string places[2];
    const int count = cache_places(name, places);
    for (int i = 0; i < count; ++i) {
        if (read_first_line(places[i], out, size)) return true;
    }
    return false;
}

}  // namespace

std::string launcher_exe_folder() {
    char buffer[PATH_MAX];
    // A packaged program runs from a mount of its own; APPIMAGE names the file the player started.
    const char* appimage = std::getenv("APPIMAGE");
    struct stat info {};
    if (appimage != nullptr && appimage[0] == '/' && stat(appimage, &info) == 0 && S_ISREG(info.st_mode) &&
        std::strlen(appimage) < sizeof buffer) {
        std::strcpy(buffer, appimage);
    } else {
        const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length <= 0) return {};
        buffer[length] = '\0';
    }
    char* slash = std::strrchr(buffer, '/');
    if (slash == nullptr) return {};
    slash[1] = '\0';
    return buffer;
}

bool launcher_image_cache_lookup(const char* cache_name, const char* hint, char* out, size_t size) {
    if (out == nullptr || size == 0) return false;
    if (launcher_path_opens(hint)) {
        std::snprintf(out, size, "%s", hint);
        return true;
    }
    const char* name = cache_name != nullptr && cache_name[0] != '\0' ? cache_name : "rom.cfg";
    if (try_name(name, out, size)) return true;
    // A cache file named with its folder has the other names beside it, in that folder only.
    const char* part = launcher_path_file_part(name);
    const std::string folder(name, static_cast<size_t>(part - name));
    if (strcasecmp(part, "rom.cfg") != 0 && try_name((folder + "rom.cfg").c_str(), out, size)) return true;
    return strcasecmp(part, "disc.cfg") != 0 && try_name((folder + "disc.cfg").c_str(), out, size);
}

void launcher_image_cache_write(const char* cache_name, const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    char absolute[PATH_MAX];
    const char* text = realpath(path, absolute) != nullptr ? absolute : path;
    char line[1025];
    std::snprintf(line, sizeof line, "%.1023s\n", text);
    std::string places[2];
    const int count = cache_places(cache_name != nullptr && cache_name[0] != '\0' ? cache_name : "rom.cfg", places);
    for (int i = 0; i < count; ++i) {
        FILE* file = path_create_file(places[i].c_str(), "wb");
        if (file == nullptr) continue;
        std::fputs(line, file);
        std::fclose(file);
    }
}
