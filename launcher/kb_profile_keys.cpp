// One player's keyboard keys in a binding file of keybinds.ini's format.
#include "launcher/kb_profile_keys.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_binds.h"
#include "runtime/atomic_write.h"

namespace {

constexpr int kButtons = 24;
constexpr int kFilePlayers = 5;

// The file's key of each button, in the profile's button order (the order of the written lines).
constexpr const char* kPsxKbKeyName[kButtons] = {
    "up", "down", "left", "right", "triangle", "circle", "cross", "square", "l1", "l2", "r1", "r2",
    "l3", "r3", "start", "select", "ls_up", "ls_down", "ls_left", "ls_right", "rs_up", "rs_down", "rs_left", "rs_right"};

struct Rows {
    int primary[kButtons];
    int alternate[kButtons];
};

const LauncherBindStore* store_for(int player) {
    const LauncherBindStore* s = launcher_binds_store();
    if (s == nullptr || s->key_code == nullptr || s->default_key == nullptr || s->set_player == nullptr) return nullptr;
    return player >= 1 && player <= s->players ? s : nullptr;
}

Rows defaults(const LauncherBindStore* s) {
    Rows r{};
    for (int b = 0; b < kButtons; ++b) r.primary[b] = s->default_key(launcher_binds_store_button(b));
    return r;
}

Rows current(const LauncherBindStore* s, int player) {
    Rows r{};
    for (int b = 0; b < kButtons; ++b) {
        r.primary[b] = s->get_key(player, launcher_binds_store_button(b), 0);
        r.alternate[b] = s->get_key(player, launcher_binds_store_button(b), 1);
    }
    return r;
}

std::string trim(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

// The rows the file gives `player`: its own section, else [player1]. False when the file cannot be
// read, has neither section or names no key in any player section.
bool read_rows(const LauncherBindStore* s, int player, const char* path, Rows* out) {
    FILE* f = path != nullptr && path[0] != '\0' ? std::fopen(path, "r") : nullptr;
    if (f == nullptr) return false;
    Rows rows[kFilePlayers];
    for (Rows& r : rows) r = defaults(s);
    unsigned loaded = 0;
    int section = -1;
    int count = 0;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
        const std::string line = trim(buffer);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const std::string header = line.substr(1, line.find(']') - 1);
            section = -1;
            if (header.compare(0, 6, "player") == 0 && header.size() > 6 &&
                std::isdigit(static_cast<unsigned char>(header[6]))) {
                const long n = std::strtol(header.c_str() + 6, nullptr, 10);
                if (n >= 1 && n <= kFilePlayers) section = static_cast<int>(n) - 1;
            }
            if (section >= 0) loaded |= 1u << section;
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos || section < 0) continue;
        std::string key = trim(line.substr(0, eq));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string value = trim(line.substr(eq + 1));
        for (int b = 0; b < kButtons; ++b) {
            if (key != kPsxKbKeyName[b]) continue;
            const size_t comma = value.find(',');
            const std::string first = comma == std::string::npos ? value : trim(value.substr(0, comma));
            rows[section].primary[b] = s->key_code(first.c_str());
            rows[section].alternate[b] = comma == std::string::npos ? 0 : s->key_code(trim(value.substr(comma + 1)).c_str());
            ++count;
        }
    }
    std::fclose(f);
    const int own = player - 1;
    const int source = own < kFilePlayers && (loaded & (1u << own)) != 0 ? own : (loaded & 1u) != 0 ? 0 : -1;
    if (source < 0 || count == 0) return false;
    *out = rows[source];
    return true;
}

}  // namespace

int kb_profile_keys_save(int player, const char* path) {
    const LauncherBindStore* s = store_for(player);
    if (s == nullptr || path == nullptr || path[0] == '\0') return 0;
    const Rows r = current(s, player);
    std::string text =
        "# psxzorv keyboard profile: one player's keys (keyboard -> DualShock).\n"
        "# The file name is the profile's name. Values are SDL key names, which\n"
        "# name a key by its place on the keyboard; \"None\" leaves an input\n"
        "# unbound; a second name after a comma is the alternate key.\n"
        "\n"
        "[player1]\n";
    for (int b = 0; b < kButtons; ++b) {
        char line[160];
        if (r.alternate[b] != 0) {
            std::snprintf(line, sizeof line, "%-9s = %s, %s\n", kPsxKbKeyName[b], s->key_name(r.primary[b]),
                          s->key_name(r.alternate[b]));
        } else {
            std::snprintf(line, sizeof line, "%-9s = %s\n", kPsxKbKeyName[b], s->key_name(r.primary[b]));
        }
        text += line;
    }
    return psx::atomic_write_file(path, text) ? 1 : 0;
}

int kb_profile_keys_load(int player, const char* path) {
    const LauncherBindStore* s = store_for(player);
    Rows r{};
    if (s == nullptr || !read_rows(s, player, path, &r)) return 0;
    int primary[kButtons];
    int alternate[kButtons];
    for (int b = 0; b < kButtons; ++b) {
        primary[launcher_binds_store_button(b)] = r.primary[b];
        alternate[launcher_binds_store_button(b)] = r.alternate[b];
    }
    const int written = s->set_player(player, primary, alternate);
    launcher_binds_note_keys_written(written);
    return written != 0 ? 1 : -1;
}

int kb_profile_keys_match(int player, const char* path) {
    const LauncherBindStore* s = store_for(player);
    Rows r{};
    if (s == nullptr || !read_rows(s, player, path, &r)) return 0;
    const Rows now = current(s, player);
    return std::memcmp(&r, &now, sizeof r) == 0 ? 1 : 0;
}

int kb_profile_keys_are_default(int player) {
    const LauncherBindStore* s = store_for(player);
    if (s == nullptr) return 0;
    const Rows d = defaults(s);
    const Rows now = current(s, player);
    return std::memcmp(&d, &now, sizeof d) == 0 ? 1 : 0;
}
