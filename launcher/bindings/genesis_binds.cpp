// Genesis binding store: settings.ini's player sections as the launcher reads and rewrites them.
#include "launcher/bindings/genesis_binds.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/bindings/ini_kv_write.h"
#include "runtime/atomic_write.h"
#include "runtime/bounded_file.h"

namespace {

constexpr int kPlayers = 4;
constexpr int kButtons = 12;
constexpr const char* kGenKeyName[kButtons] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
constexpr int32_t kGenDefaultKeyP1[kButtons] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
constexpr int32_t kGenDefaultKeyP2[kButtons] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
constexpr int32_t kGenDefaultPadButton[kButtons] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

struct Source {
    int32_t kind;
    int32_t index;
    int32_t direction;
};

int32_t s_keys[kPlayers][kButtons];
Source s_pads[kPlayers][kButtons];
bool s_loaded = false;

void default_keys(int player) {
    for (int b = 0; b < kButtons; ++b) s_keys[player][b] = player == 0 ? kGenDefaultKeyP1[b] : player == 1 ? kGenDefaultKeyP2[b] : 0;
}

void default_pads() {
    for (auto& row : s_pads) {
        for (int b = 0; b < kButtons; ++b) row[b] = Source{1, kGenDefaultPadButton[b], 0};
    }
}

std::string strip(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n\v\f");
    return last == std::string::npos || last < first ? std::string() : text.substr(first, last - first + 1);
}

void read_line(const std::string& key, const std::string& value, int player) {
    if (key.compare(0, 4, "key.") == 0) {
        const int b = gen_button_by_name(key.c_str() + 4);
        if (b >= 0) s_keys[player][b] = int32_t(std::strtol(value.c_str(), nullptr, 10));
    } else if (key.compare(0, 4, "pad.") == 0) {
        const int b = gen_button_by_name(key.c_str() + 4);
        if (b < 0) return;
        Source& s = s_pads[player][b];
        s = Source{};
        if (value.compare(0, 7, "button:") == 0) {
            s = Source{1, int32_t(std::strtol(value.c_str() + 7, nullptr, 10)), 0};
        } else if (value.compare(0, 5, "axis:") == 0) {
            const size_t colon = value.rfind(':');
            const bool negative = colon + 1 < value.size() && value[colon + 1] == '-';
            s = Source{2, int32_t(std::strtol(value.c_str() + 5, nullptr, 10)), negative ? -1 : 1};
        }
    }
}

std::string pad_text(const Source& s) {
    if (s.kind == 1) return "button:" + std::to_string(s.index);
    if (s.kind == 2) return "axis:" + std::to_string(s.index) + ":" + (s.direction < 0 ? "-" : "+");
    return "none";
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r\n\v\f") == std::string::npos; }

// The line is "<prefix><name>" followed by optional blanks and "=", after leading blanks.
bool is_line_of(const std::string& line, const std::string& key) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) return false;
    const size_t eq = line.find_first_not_of(" \t", start + key.size());
    return eq != std::string::npos && line[eq] == '=';
}

bool starts_section(const std::string& line) {
    const size_t start = line.find_first_not_of(" \t");
    return start != std::string::npos && line[start] == '[';
}

void ensure_loaded(const char* path) {
    if (!s_loaded) vui_genesis_binds_init(path);
}

}  // namespace

extern "C" int gen_button_by_name(const char* name) {
    for (int b = 0; b < kButtons && name != nullptr; ++b) {
        if (std::strcmp(name, kGenKeyName[b]) == 0) return b;
    }
    return -1;
}

extern "C" void vui_genesis_binds_init(const char* path) {
    for (int p = 0; p < kPlayers; ++p) default_keys(p);
    default_pads();
    s_loaded = true;
    FILE* file = path != nullptr ? bounded_file_open(path, kLauncherIniMaxBytes, nullptr) : nullptr;
    if (file == nullptr) return;
    char buffer[512];
    int player = -1;
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        const std::string line = strip(buffer);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            if (close == std::string::npos) continue;
            const std::string name = line.substr(1, close - 1);
            player = -1;
            for (int p = 0; p < kPlayers; ++p) {
                if (name == "input.p" + std::to_string(p + 1)) player = p;
            }
            continue;
        }
        const size_t eq = line.find('=');
        if (player < 0 || eq == std::string::npos) continue;
        read_line(strip(line.substr(0, eq)), strip(line.substr(eq + 1)), player);
    }
    std::fclose(file);
}

extern "C" int gen_write_player(const char* path, int player) {
    if (path == nullptr || player < 0 || player >= kPlayers) return 0;
    std::vector<std::string> lines;
    {
        // Only a missing file starts empty: one that cannot be read whole is left as it is.
        std::string text;
        const bool read = bounded_file_read_text(path, kLauncherIniMaxBytes, &text, nullptr);
        if (!read && errno != ENOENT && errno != ENOTDIR) return 0;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            lines.push_back(line);
        }
    }
    std::vector<std::pair<std::string, std::string>> entries;  // (key, whole line)
    for (int b = 0; b < kButtons; ++b) {
        const std::string key = std::string("key.") + kGenKeyName[b];
        entries.emplace_back(key, key + " = " + std::to_string(s_keys[player][b]));
    }
    for (int b = 0; b < kButtons; ++b) {
        const std::string key = std::string("pad.") + kGenKeyName[b];
        entries.emplace_back(key, key + " = " + pad_text(s_pads[player][b]));
    }
    const std::string header = "[input.p" + std::to_string(player + 1) + "]";
    size_t head = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t start = lines[i].find_first_not_of(" \t");
        if (start != std::string::npos && lines[i].compare(start, header.size(), header) == 0) {
            head = i;
            break;
        }
    }
    if (head == lines.size()) {
        if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
        lines.push_back(header);
        for (const auto& e : entries) lines.push_back(e.second);
    } else {
        for (const auto& e : entries) {
            size_t end = head + 1;
            while (end < lines.size() && !starts_section(lines[end])) ++end;
            bool replaced = false;
            size_t after = head + 1;  // after the body's last non-blank line
            for (size_t i = head + 1; i < end; ++i) {
                if (!replaced && is_line_of(lines[i], e.first)) {
                    lines[i] = e.second;
                    replaced = true;
                }
                if (!blank(lines[i])) after = i + 1;
            }
            if (!replaced) lines.insert(lines.begin() + long(after), e.second);
        }
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    std::string error;
    if (psx::atomic_write_file(path, text, &error)) return 1;
    std::fprintf(stderr, "[genesis_binds] Could not write %s: %s\n", path, error.c_str());
    return 0;
}

extern "C" int vui_genesis_binds_get_key(const char* path, int player, int button) {
    ensure_loaded(path);
    return player >= 0 && player < kPlayers && button >= 0 && button < kButtons ? s_keys[player][button] : 0;
}

extern "C" void vui_genesis_binds_get_pad(const char* path, int player, int button, int* kind, int* index, int* direction) {
    ensure_loaded(path);
    const bool ok = player >= 0 && player < kPlayers && button >= 0 && button < kButtons;
    const Source s = ok ? s_pads[player][button] : Source{};
    if (kind != nullptr) *kind = s.kind;
    if (index != nullptr) *index = s.index;
    if (direction != nullptr) *direction = s.direction;
}

extern "C" int vui_genesis_binds_set_key(const char* path, int player, int button, int code) {
    ensure_loaded(path);
    if (player < 0 || player >= kPlayers || button < 0 || button >= kButtons) return 0;
    s_keys[player][button] = code;
    return gen_write_player(path, player);
}

extern "C" int vui_genesis_binds_set_pad(const char* path, int player, int button, int kind, int index, int direction) {
    ensure_loaded(path);
    if (player < 0 || player >= kPlayers || button < 0 || button >= kButtons) return 0;
    s_pads[player][button] = Source{kind, index, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
    return gen_write_player(path, player);
}

extern "C" int vui_genesis_binds_reset(const char* path, int player) {
    ensure_loaded(path);
    if (player < 0 || player >= kPlayers) return 0;
    default_keys(player);
    default_pads();
    return gen_write_player(path, player);
}
