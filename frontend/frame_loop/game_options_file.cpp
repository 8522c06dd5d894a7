// Game options kept across runs: guest-RAM option values remembered in a small name=value file.
#include "frontend/frame_loop/game_options_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/atomic_write.h"
#include "runtime/memory/memory.h"

namespace {

constexpr int kMaxFields = 32;
constexpr size_t kMaxPath = 1023;
constexpr size_t kMaxName = 31;
constexpr int kFormatVersion = 1;
constexpr uint32_t kPhysicalMask = 0x1FFFFFFFu;

struct Field {
    char name[kMaxName + 1];
    uint32_t address;
    int32_t size;
    int32_t minimum;
    int32_t maximum;
    uint32_t loaded_value;
    bool loaded;
};

struct Status {
    int have_file;
    int fopen;
    int matched;
    int rejected;
    int version_rejected;
};

char s_path[kMaxPath + 1];
Field s_fields[kMaxFields];
int s_count;
Status s_status;

void read_file() {
    FILE* file = std::fopen(s_path, "r");
    if (!file) return;
    s_status.fopen = 1;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        if (line[0] == '#' || line[0] == '\r' || line[0] == '\n') continue;
        char* equals = std::strchr(line, '=');
        if (!equals) continue;
        *equals = '\0';
        const long value = std::strtol(equals + 1, nullptr, 0);
        if (std::strcmp(line, "format_version") == 0) {
            if (value > kFormatVersion) {
                s_status.version_rejected = 1;
                std::fclose(file);
                return;
            }
            continue;
        }
        for (int i = 0; i < s_count; ++i) {
            Field& f = s_fields[i];
            if (std::strcmp(line, f.name) != 0) continue;
            if (int64_t(value) < int64_t(f.minimum) || int64_t(value) > int64_t(f.maximum)) {
                ++s_status.rejected;
            } else {
                f.loaded_value = uint32_t(value);
                f.loaded = true;
                ++s_status.matched;
            }
            break;
        }
    }
    std::fclose(file);
    s_status.have_file = s_status.matched > 0 ? 1 : 0;
}

uint32_t current_value(const Field& f) {
    uint32_t value = 0;
    for (int i = 0; i < f.size; ++i) value |= (psx_read_byte(f.address + uint32_t(i)) & 0xFFu) << (8 * i);
    return value;
}

}  // namespace

extern "C" void game_options_configure(const char* path, const uint32_t* addresses, const int32_t* sizes,
                                       const char* const* names, const int32_t* minimums, const int32_t* maximums,
                                       int count) {
    s_count = 0;
    if (path == nullptr || count <= 0) return;
    std::snprintf(s_path, sizeof s_path, "%s", path);
    s_count = count < kMaxFields ? count : kMaxFields;
    for (int i = 0; i < s_count; ++i) {
        Field& f = s_fields[i];
        f.address = addresses[i];
        f.size = sizes[i] == 2 ? 2 : 1;
        std::snprintf(f.name, sizeof f.name, "%s", names[i]);
        f.minimum = minimums ? minimums[i] : INT32_MIN;
        f.maximum = maximums ? maximums[i] : INT32_MAX;
    }
    s_status = Status{};
    for (int i = 0; i < s_count; ++i) s_fields[i].loaded_value = 0, s_fields[i].loaded = false;
    atomic_write_remove_stale_beside(s_path);
    read_file();
}

extern "C" uint32_t psx_game_option_store(uint32_t address, uint32_t value) {
    if (!s_status.have_file) return value;
    for (int i = 0; i < s_count; ++i) {
        const Field& f = s_fields[i];
        if ((f.address & kPhysicalMask) == (address & kPhysicalMask)) return f.loaded ? f.loaded_value : value;
    }
    return value;
}

// Written through a temporary file and renamed, so a failed save keeps the old values. A file of
// a newer format is left alone: rewriting it in this format would lose what it holds.
extern "C" void game_options_save_now(void) {
    if (s_count == 0 || s_status.version_rejected) return;
    uint32_t values[kMaxFields];
    bool any = false;
    for (int i = 0; i < s_count; ++i) {
        values[i] = current_value(s_fields[i]);
        any = any || values[i] != 0;
    }
    if (!any && !s_status.have_file) return;
    std::string text = "# Persistent game options (issue #5). Written by the runtime on exit.\n";
    text += "format_version=" + std::to_string(kFormatVersion) + "\n";
    for (int i = 0; i < s_count; ++i) text += std::string(s_fields[i].name) + "=" + std::to_string(values[i]) + "\n";
    std::string error;
    if (!psx::atomic_write_file(s_path, text, &error)) {
        std::fprintf(stderr, "psxzorv: game options not saved to %s: %s\n", s_path, error.c_str());
    }
}

extern "C" int game_options_debug_json(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    std::string path = s_path;
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    int length = std::snprintf(buffer, size_t(size),
                               "{\"count\":%d,\"have_file\":%d,\"fopen\":%d,\"matched\":%d,\"rejected\":%d,"
                               "\"version_rejected\":%d,\"format_version\":%d,\"path\":\"%s\",\"fields\":[",
                               s_count, s_status.have_file, s_status.fopen, s_status.matched, s_status.rejected,
                               s_status.version_rejected, kFormatVersion, path.c_str());
    for (int i = 0; i < s_count && length < size; ++i) {
        const Field& f = s_fields[i];
        length += std::snprintf(buffer + length, size_t(size - length),
                                "%s{\"name\":\"%s\",\"addr\":\"0x%08X\",\"size\":%d,\"min\":%d,\"max\":%d,"
                                "\"loaded\":%u,\"valid\":%d,\"cur\":%u}",
                                i ? "," : "", f.name, f.address, f.size, f.minimum, f.maximum, f.loaded_value,
                                f.loaded ? 1 : 0, current_value(f));
    }
    if (length < size) length += std::snprintf(buffer + length, size_t(size - length), "]}");
    return length;
}
