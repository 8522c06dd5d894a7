// launcher-window.ini reader and writer.
#include "launcher/window/window_size_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/atomic_write.h"

namespace launcher_window_size {

namespace {

constexpr size_t kMaxFolder = 1004;

// A value with at least one digit, no overflow, within range and followed only by blanks.
int parse_value(const char* text) {
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < kMin || value > kMax) return 0;
    for (; *end != '\0'; ++end) {
        if (std::strchr(" \t\r\n", *end) == nullptr) return 0;
    }
    return static_cast<int>(value);
}

bool in_range(int value) { return value >= kMin && value <= kMax; }

}  // namespace

std::string path_for(const char* settings_path) {
    if (settings_path == nullptr || settings_path[0] == '\0') return {};
    const char* slash = std::strrchr(settings_path, '/');
    const char* backslash = std::strrchr(settings_path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    const size_t folder = last != nullptr ? static_cast<size_t>(last - settings_path) + 1 : 0;
    if (folder > kMaxFolder) return {};
    return std::string(settings_path, folder) + "launcher-window.ini";
}

void read(const std::string& path, int* width, int* height) {
    int w = 0;
    int h = 0;
    if (FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {
        char line[256];
        while (std::fgets(line, sizeof line, file) != nullptr) {
            if (std::strncmp(line, "logical_width=", 14) == 0) w = parse_value(line + 14);
            if (std::strncmp(line, "logical_height=", 15) == 0) h = parse_value(line + 15);
        }
        std::fclose(file);
    }
    const bool stored = w != 0 && h != 0;
    *width = stored ? w : kDefaultWidth;
    *height = stored ? h : kDefaultHeight;
}

void write(const std::string& path, int width, int height) {
    if (path.empty() || !in_range(width) || !in_range(height)) return;
    char text[128];
    std::snprintf(text, sizeof text, "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                  width, height);
    psx::atomic_write_file(path, text);
}

}  // namespace launcher_window_size
