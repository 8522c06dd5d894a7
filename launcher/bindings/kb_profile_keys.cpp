// One player's keyboard keys in a binding file of keybinds.ini's format.
#include "launcher/bindings/kb_profile_keys.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "devices/input/keybinds.h"
#include "launcher/bindings/launcher_binds.h"
#include "runtime/atomic_write.h"

namespace {

constexpr int kButtons = kKeybindButtons;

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

// The rows the file gives `player`: its own section, else [player1]. False when the file cannot be
// read, has neither section or names no key in any player section.
bool read_rows(const LauncherBindStore* s, int player, const char* path, Rows* out) {
    FILE* f = path != nullptr && path[0] != '\0' ? std::fopen(path, "r") : nullptr;
    if (f == nullptr) return false;
    int32_t primary[kKeybindPlayers][kKeybindButtons];
    int32_t alternate[kKeybindPlayers][kKeybindButtons] = {};
    for (int p = 0; p < kKeybindPlayers; ++p) {
        for (int i = 0; i < kKeybindButtons; ++i) primary[p][i] = s->default_key(i);
    }
    unsigned loaded = 0;
    const int count = keybinds_read_file(f, s->key_code, primary, alternate, nullptr, &loaded);
    std::fclose(f);
    const int own = player - 1;
    const int source = own < kKeybindPlayers && (loaded & (1u << own)) != 0 ? own : (loaded & 1u) != 0 ? 0 : -1;
    if (source < 0 || count == 0) return false;
    for (int b = 0; b < kButtons; ++b) {
        out->primary[b] = primary[source][launcher_binds_store_button(b)];
        out->alternate[b] = alternate[source][launcher_binds_store_button(b)];
    }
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
        const char* name = psx_keybinds_button_name(launcher_binds_store_button(b));
        if (r.alternate[b] != 0) {
            std::snprintf(line, sizeof line, "%-9s = %s, %s\n", name, s->key_name(r.primary[b]),
                          s->key_name(r.alternate[b]));
        } else {
            std::snprintf(line, sizeof line, "%-9s = %s\n", name, s->key_name(r.primary[b]));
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
