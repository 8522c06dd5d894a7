// Game Boy binding store: the keyboard lines of runtime_prefs.ini, every other line kept.
#include "launcher/bindings/gb_binds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/bindings/ini_kv_write.h"
#include "runtime/atomic_write.h"
#include "runtime/bounded_file.h"

namespace {

constexpr int kActions = 8;
constexpr const char* kGbActionName[kActions] = {"up", "down", "left", "right", "a", "b", "start", "select"};
constexpr int32_t kGbDefaults[kActions][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

int32_t s_keys[kActions][2];
bool s_loaded = false;

std::string key_text(int action, int slot) { return std::string("keyboard.") + kGbActionName[action] + "." + std::to_string(slot); }

std::string rtrim(const std::string& text) {
    const size_t end = text.find_last_not_of(" \t\r\n\v\f");
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

void read_prefs(FILE* file) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        const char* p = buffer;
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '#' || *p == ';') continue;
        const std::string line(p);
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = rtrim(line.substr(0, eq));
        std::string value = line.substr(eq + 1);
        value = rtrim(value.substr(std::min(value.size(), value.find_first_not_of(" \t"))));
        for (int a = 0; a < kActions; ++a) {
            for (int s = 0; s < 2; ++s) {
                if (key != key_text(a, s)) continue;
                if (value.compare(0, 4, "key:") == 0) {
                    s_keys[a][s] = int32_t(std::strtol(value.c_str() + 4, nullptr, 10));
                } else if (value == "none") {
                    s_keys[a][s] = 0;
                }
            }
        }
    }
}

// A slot that holds a code other than its default wins, then slot 0, then the lower action.
bool beats(int a, int s, int best_a, int best_s, int32_t code) {
    const bool mine = kGbDefaults[a][s] != code;
    const bool theirs = kGbDefaults[best_a][best_s] != code;
    if (mine != theirs) return mine;
    if (s != best_s) return s < best_s;
    return a < best_a;
}

void make_unique() {
    for (int a = 0; a < kActions; ++a) {
        for (int s = 0; s < 2; ++s) {
            const int32_t code = s_keys[a][s];
            if (code == 0) continue;
            int keep_a = a;
            int keep_s = s;
            for (int b = 0; b < kActions; ++b) {
                for (int t = 0; t < 2; ++t) {
                    if (s_keys[b][t] == code && beats(b, t, keep_a, keep_s, code)) {
                        keep_a = b;
                        keep_s = t;
                    }
                }
            }
            gb_take_key(code, keep_a, keep_s);
        }
    }
}

// Replaces or appends the store's sixteen lines; every other line stays.
int gb_write_prefs(const char* path) {
    if (path == nullptr) return 1;
    std::vector<std::string> lines;
    if (!launcher_ini_read_lines(path, &lines)) return 0;
    for (int a = 0; a < kActions; ++a) {
        for (int s = 0; s < 2; ++s) {
            const std::string key = key_text(a, s);
            const std::string entry = key + "=" + (s_keys[a][s] != 0 ? "key:" + std::to_string(s_keys[a][s]) : "none");
            bool replaced = false;
            for (std::string& line : lines) {
                const size_t start = line.find_first_not_of(" \t");
                if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
                const size_t eq = line.find_first_not_of(" \t", start + key.size());
                if (eq == std::string::npos || line[eq] != '=') continue;
                line = entry;
                replaced = true;
                break;
            }
            if (!replaced) lines.push_back(entry);
        }
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    std::string error;
    if (psx::atomic_write_file(path, text, &error)) return 1;
    std::fprintf(stderr, "[gb_binds] Could not write %s: %s\n", path, error.c_str());
    return 0;
}

void ensure_loaded(const char* path) {
    if (!s_loaded) vui_gb_binds_init(path);
}

}  // namespace

extern "C" void gb_take_key(int code, int action, int slot) {
    if (code == 0) return;
    for (int a = 0; a < kActions; ++a) {
        for (int s = 0; s < 2; ++s) {
            if ((a != action || s != slot) && s_keys[a][s] == code) s_keys[a][s] = 0;
        }
    }
}

extern "C" void vui_gb_binds_init(const char* path) {
    std::memcpy(s_keys, kGbDefaults, sizeof s_keys);
    FILE* file = path != nullptr ? bounded_file_open(path, kLauncherIniMaxBytes, nullptr) : nullptr;
    if (file != nullptr) {
        read_prefs(file);
        std::fclose(file);
    }
    make_unique();
    s_loaded = true;
}

extern "C" int vui_gb_binds_get_slot(const char* path, int action, int slot) {
    ensure_loaded(path);
    return action >= 0 && action < kActions && slot >= 0 && slot < 2 ? s_keys[action][slot] : 0;
}

extern "C" int vui_gb_binds_get(const char* path, int action) { return vui_gb_binds_get_slot(path, action, 0); }

extern "C" int vui_gb_binds_set_slot(const char* path, int action, int slot, int code) {
    ensure_loaded(path);
    if (action < 0 || action >= kActions || slot < 0 || slot > 1 || static_cast<unsigned>(code) >= 512u) return 0;
    gb_take_key(code, action, slot);
    s_keys[action][slot] = code;
    return gb_write_prefs(path);
}

extern "C" int vui_gb_binds_set(const char* path, int action, int code) { return vui_gb_binds_set_slot(path, action, 0, code); }

extern "C" int vui_gb_binds_reset(const char* path) {
    ensure_loaded(path);
    std::memcpy(s_keys, kGbDefaults, sizeof s_keys);
    return gb_write_prefs(path);
}
