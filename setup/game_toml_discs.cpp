// Reads the discs list of game.toml's [game] table line by line (no escapes in its strings).
#include "setup/game_toml_discs.h"

#include <cstdio>
#include <cstring>

#include "setup/host_state.h"

namespace {

const size_t kMaxDiscs = 8;
const size_t kMaxPath = 1023;

// Takes the quoted strings of one line; true when the list's "]" was met.
bool scan_list(const char* p, std::vector<std::string>* paths) {
    for (; *p != 0 && *p != '\n' && *p != '\r' && *p != '#'; ++p) {
        if (*p == ']') return true;
        if (*p != '"') continue;
        const char* end = std::strchr(p + 1, '"');
        if (end == nullptr) return false;
        const size_t length = size_t(end - p - 1);
        if (length <= kMaxPath && paths->size() < kMaxDiscs) paths->emplace_back(p + 1, length);
        p = end;
    }
    return false;
}

}  // namespace

std::vector<std::string> read_disc_roster(const std::string& config_path, const std::string& root) {
    std::vector<std::string> paths;
    std::FILE* file = std::fopen(config_path.c_str(), "rb");
    if (file == nullptr) return paths;
    char line[1600];
    bool in_game = false;
    bool in_list = false;
    while (std::fgets(line, sizeof line, file) != nullptr) {
        const char* p = line;
        if (!in_list) {
            while (*p == ' ' || *p == '\t') ++p;
            if (*p == '[') {
                in_game = std::strncmp(p, "[game]", 6) == 0;
                continue;
            }
            if (!in_game || std::strncmp(p, "discs", 5) != 0) continue;
            p += 5;
            while (*p == ' ' || *p == '\t') ++p;
            if (*p != '=') continue;
            ++p;
            in_list = true;
        }
        if (scan_list(p, &paths)) break;
    }
    std::fclose(file);
    for (std::string& path : paths) {
        if (path_is_relative(path)) path = path_join(root, path);
    }
    return paths;
}
