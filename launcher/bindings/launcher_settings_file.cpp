// config.ini reader and writer over one key table shared by both.
#include "launcher/bindings/launcher_settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/bindings/ini_kv_write.h"

namespace {

enum class Kind { Integer, Boolean, Text, OutputMethod, Aspect, Vsync };

struct Row {
    const char* section;
    const char* key;
    size_t offset;  // into ZorvLauncherCSettings
    size_t size;    // text capacity
    Kind kind;
    int min;
    int max;
    int32_t ZorvLauncherCGameInfo::* gate;  // null: always
};

#define FIELD(f) offsetof(ZorvLauncherCSettings, f), sizeof(ZorvLauncherCSettings::f)
#define PLAYER(f, i) offsetof(ZorvLauncherCSettings, f) + (i) * sizeof(ZorvLauncherCSettings::f[0]), \
                     sizeof(ZorvLauncherCSettings::f[0])

const Row kRows[] = {
    {"Graphics", "WindowScale", FIELD(window_scale), Kind::Integer, 1, 8, nullptr},
    {"Graphics", "Fullscreen", FIELD(fullscreen), Kind::Integer, 0, 2, nullptr},
    {"Graphics", "IgnoreAspectRatio", FIELD(ignore_aspect), Kind::Boolean, 0, 1, nullptr},
    {"Graphics", "LinearFiltering", FIELD(linear_filtering), Kind::Boolean, 0, 1, nullptr},
    {"Graphics", "OutputMethod", FIELD(output_method), Kind::OutputMethod, 0, 2, nullptr},
    {"Graphics", "Shader", FIELD(shader_path), Kind::Text, 0, 0, &ZorvLauncherCGameInfo::shader_offered},
    {"Graphics", "DisplayAspect", FIELD(aspect), Kind::Aspect, 0, 2, &ZorvLauncherCGameInfo::display_aspect_offered},
    {"Graphics", "FrameBlend", FIELD(frame_blend), Kind::Boolean, 0, 1, &ZorvLauncherCGameInfo::frame_blend_offered},
    {"Graphics", "VSync", FIELD(vsync), Kind::Vsync, 1, 3, &ZorvLauncherCGameInfo::vsync_offered},
    {"Graphics", "Renderer", FIELD(renderer_name), Kind::Text, 0, 0, &ZorvLauncherCGameInfo::renderer_offered},
    {"Sound", "EnableAudio", FIELD(audio_enabled), Kind::Boolean, 0, 1, nullptr},
    {"Sound", "AudioFreq", FIELD(audio_freq), Kind::Integer, 8000, 96000, nullptr},
    {"Sound", "Volume", FIELD(volume), Kind::Integer, 0, 100, nullptr},
    {"Sound", "Msu1Enabled", FIELD(msu1_enabled), Kind::Boolean, 0, 1, &ZorvLauncherCGameInfo::msu1_offered},
    {"Sound", "Msu1Dir", FIELD(msu1_dir), Kind::Text, 0, 0, &ZorvLauncherCGameInfo::msu1_offered},
    {"General", "SkipLauncher", FIELD(skip_launcher), Kind::Boolean, 0, 1, nullptr},
    {"General", "RunAhead", FIELD(run_ahead), Kind::Integer, 0, 4, &ZorvLauncherCGameInfo::run_ahead_offered},
    {"Rewind", "Enabled", FIELD(rewind_enabled), Kind::Boolean, 0, 1, &ZorvLauncherCGameInfo::rewind_offered},
    {"Rewind", "Depth", FIELD(rewind_depth), Kind::Integer, 1, 600, &ZorvLauncherCGameInfo::rewind_offered},
    {"Rewind", "Interval", FIELD(rewind_interval), Kind::Integer, 1, 60, &ZorvLauncherCGameInfo::rewind_offered},
    {"Controller", "SourceP1", PLAYER(source, 0), Kind::Integer, 0, 2, nullptr},
    {"Controller", "SourceP2", PLAYER(source, 1), Kind::Integer, 0, 2, nullptr},
    {"GamepadMap", "Deadzone", PLAYER(deadzone, 0), Kind::Integer, 0, 100, nullptr},
    {"GamepadMap", "DeadzoneP2", PLAYER(deadzone, 1), Kind::Integer, 0, 100, nullptr},
    {"Controller", "GuidP1", PLAYER(gamepad_guid, 0), Kind::Text, 0, 0, nullptr},
    {"Controller", "GuidP2", PLAYER(gamepad_guid, 1), Kind::Text, 0, 0, nullptr},
};

#undef FIELD
#undef PLAYER

const char* const kBlanks = " \t\n\v\f\r";

bool equal_ci(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const int ca = *a >= 'A' && *a <= 'Z' ? *a + 32 : *a;
        const int cb = *b >= 'A' && *b <= 'Z' ? *b + 32 : *b;
        if (ca != cb) return false;
    }
    return *a == *b;
}

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool gate_open(const Row& row, const ZorvLauncherCGameInfo* game) { return row.gate == nullptr || game->*row.gate != 0; }

int32_t* int_field(ZorvLauncherCSettings* s, const Row& row) {
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(s) + row.offset);
}
const int32_t* int_field(const ZorvLauncherCSettings* s, const Row& row) {
    return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(s) + row.offset);
}
char* text_field(ZorvLauncherCSettings* s, const Row& row) { return reinterpret_cast<char*>(s) + row.offset; }
const char* text_field(const ZorvLauncherCSettings* s, const Row& row) {
    return reinterpret_cast<const char*>(s) + row.offset;
}

// A whole base-10 integer without overflow.
bool parse_int(const std::string& text, long* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || errno == ERANGE) return false;
    *out = value;
    return true;
}

bool convert(const Row& row, const std::string& text, long* out) {
    const char* t = text.c_str();
    switch (row.kind) {
        case Kind::Boolean:
            if (equal_ci(t, "true")) return *out = 1, true;
            if (equal_ci(t, "false")) return *out = 0, true;
            return parse_int(text, out);
        case Kind::OutputMethod:
            if (equal_ci(t, "SDL")) return *out = 0, true;
            if (equal_ci(t, "SDL-Software")) return *out = 1, true;
            if (equal_ci(t, "OpenGL")) return *out = 2, true;
            return false;
        case Kind::Aspect:
            if (equal_ci(t, "4:3") || equal_ci(t, "CRT") || equal_ci(t, "0")) return *out = 0, true;
            if (equal_ci(t, "8:7") || equal_ci(t, "SquarePixels") || equal_ci(t, "1")) return *out = 1, true;
            if (equal_ci(t, "1:1") || equal_ci(t, "SquareFrame") || equal_ci(t, "2")) return *out = 2, true;
            return false;
        case Kind::Vsync:
            if (equal_ci(t, "adaptive")) return *out = 3, true;
            if (equal_ci(t, "0") || equal_ci(t, "false")) return *out = 2, true;
            if (equal_ci(t, "1") || equal_ci(t, "true")) return *out = 1, true;
            return false;
        default:
            return parse_int(text, out);
    }
}

std::string value_text(const Row& row, int32_t value) {
    static const char* const kOutput[] = {"SDL", "SDL-Software", "OpenGL"};
    static const char* const kAspect[] = {"4:3", "8:7", "1:1"};
    switch (row.kind) {
        case Kind::OutputMethod: return kOutput[value];
        case Kind::Aspect: return kAspect[value];
        case Kind::Vsync: return value == 3 ? "adaptive" : value == 2 ? "0" : "1";
        default: return std::to_string(value);
    }
}

void apply_line(ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* game, const std::string& section,
                const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    const std::string key = trim(line.substr(0, eq));
    std::string value = trim(line.substr(eq + 1));
    for (const Row& row : kRows) {
        if (!equal_ci(row.section, section.c_str()) || !equal_ci(row.key, key.c_str()) || !gate_open(row, game)) continue;
        if (row.kind == Kind::Text) {
            if (value.size() < row.size) std::memcpy(text_field(settings, row), value.c_str(), value.size() + 1);
            return;
        }
        const size_t comment = value.find_first_of("#;");
        if (comment != std::string::npos) value = trim(value.substr(0, comment));
        long number = 0;
        if (convert(row, value, &number) && number >= row.min && number <= row.max) {
            *int_field(settings, row) = static_cast<int32_t>(number);
        }
        return;
    }
}

const char* file_path(const ZorvLauncherCGameInfo* game) {
    return game->settings_path != nullptr && game->settings_path[0] != '\0' ? game->settings_path : "config.ini";
}

bool terminated(const char* text, size_t size) { return std::memchr(text, '\0', size) != nullptr; }

}  // namespace

extern "C" int launcher_settings_supported(const ZorvLauncherCGameInfo* game) {
    return game != nullptr && game->system_name != nullptr && equal_ci(game->system_name, "SUPER NINTENDO") ? 1 : 0;
}

extern "C" int launcher_settings_load(ZorvLauncherCSettings* settings, const ZorvLauncherCGameInfo* game) {
    if (settings == nullptr || !launcher_settings_supported(game)) return 0;
    FILE* file = std::fopen(file_path(game), "rb");
    if (file == nullptr) return 0;
    std::string section;
    char buffer[2048];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        const size_t length = std::strlen(buffer);
        if (length == sizeof buffer - 1 && buffer[length - 1] != '\n' && !std::feof(file)) {
            int c = 0;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
            continue;  // an over-long line is dropped whole
        }
        const std::string line = trim(buffer);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            section.clear();
            const size_t close = line.find(']');
            if (close != std::string::npos) section = trim(line.substr(1, close - 1)).substr(0, 63);
            continue;
        }
        apply_line(settings, game, section, line);
    }
    std::fclose(file);
    return 1;
}

extern "C" void launcher_settings_save(const ZorvLauncherCSettings* current, const ZorvLauncherCSettings* baseline,
                                       const ZorvLauncherCGameInfo* game) {
    if (current == nullptr || baseline == nullptr || !launcher_settings_supported(game)) return;
    const char* path = file_path(game);
    for (const Row& row : kRows) {
        if (!gate_open(row, game)) continue;
        if (row.kind == Kind::Text) {
            const char* now = text_field(current, row);
            const char* before = text_field(baseline, row);
            if (!terminated(now, row.size) || !terminated(before, row.size) || std::strcmp(now, before) == 0 ||
                std::strpbrk(now, "\r\n") != nullptr) {
                continue;
            }
            launcher_ini_kv_write(path, row.section, row.key, now);
            continue;
        }
        const int32_t now = *int_field(current, row);
        if (now == *int_field(baseline, row) || now < row.min || now > row.max) continue;
        launcher_ini_kv_write(path, row.section, row.key, value_text(row, now).c_str());
    }
    for (int player = 0; player < 2; ++player) {
        if (current->source[player] == baseline->source[player]) continue;
        launcher_ini_kv_write(path, "GamepadMap", player == 0 ? "EnableGamepad1" : "EnableGamepad2",
                              current->source[player] == 2 ? "true" : "false");
    }
}
