// The probes' switches and files: maxima, the boundary window, the snapshot list, the capture
// folder and exclusive file creation.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/game_run/source_probes/source_probes.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/fatal.h"

namespace {

constexpr uint32_t kDefaultMaximum = 20000;
constexpr uint32_t kLimit = 1000000;
constexpr uint32_t kCapacityLimit = 4000000;
constexpr uint64_t kWindowSpan = 1000000;
constexpr uint32_t kSnapshotsMax = 64;

bool s_window_read = false;
bool s_window_set = false;
ProbeWindow s_window;

// A whole decimal number without sign or anything after it.
bool parse_decimal(const char* text, size_t length, uint64_t* out) {
    if (length == 0 || length > 19) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + uint64_t(text[i] - '0');
    }
    *out = value;
    return true;
}

}  // namespace

uint32_t probe_parse_maximum(const char* text, uint32_t limit) {
    if (text == nullptr) return kDefaultMaximum;
    uint64_t value = 0;
    if (!parse_decimal(text, std::strlen(text), &value) || value < 1 || value > limit) return 0;
    return uint32_t(value);
}

bool probe_parse_window(const char* text, ProbeWindow* out) {
    if (text == nullptr) return false;
    const char* comma = std::strchr(text, ',');
    if (comma == nullptr) return false;
    ProbeWindow w;
    if (!parse_decimal(text, size_t(comma - text), &w.start) || !parse_decimal(comma + 1, std::strlen(comma + 1), &w.end))
        return false;
    if (w.end <= w.start || w.end - w.start > kWindowSpan) return false;
    *out = w;
    return true;
}

bool probe_parse_snapshots(const char* text, uint32_t maximum, uint32_t* out, uint32_t* count) {
    *count = 0;
    if (text == nullptr) return true;
    const char* item = text;
    for (;;) {
        const char* comma = std::strchr(item, ',');
        const size_t length = comma != nullptr ? size_t(comma - item) : std::strlen(item);
        uint64_t value = 0;
        if (*count == kSnapshotsMax || !parse_decimal(item, length, &value) || value < 1 || value > maximum) return false;
        for (uint32_t i = 0; i < *count; ++i)
            if (out[i] == value) return false;
        out[(*count)++] = uint32_t(value);
        if (comma == nullptr) return true;
        item = comma + 1;
    }
}

void probe_stop(const char* what) {
    const std::string message = std::string("source probe: ") + what;
    psx_fatal_halt(message.c_str());
}

bool probe_switch_on(const char* name) { return env_switch_is(name, "1"); }

uint32_t probe_maximum(const char* name) {
    const uint32_t limit = probe_switch_on("PSX_SOURCE_OBSERVER_CAPACITY_V1") ? kCapacityLimit : kLimit;
    const uint32_t maximum = probe_parse_maximum(env_switch_text(name), limit);
    if (maximum == 0) probe_stop((std::string("invalid ") + name).c_str());
    return maximum;
}

const char* probe_capture_dir(void) {
    const char* dir = env_switch_text("PSX_INPUT_ROUTE_CAPTURE_DIR");
    return dir != nullptr && dir[0] != '\0' ? dir : nullptr;
}

FILE* probe_create(const char* name) {
    const char* dir = probe_capture_dir();
    if (dir == nullptr) probe_stop("PSX_INPUT_ROUTE_CAPTURE_DIR is not set");
    const std::string path = std::string(dir) + "/" + name;
    // A file left from an earlier run is never appended to or replaced.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) ::close(fd);
        probe_stop((std::string("cannot create ") + path + ": " + std::strerror(errno)).c_str());
    }
    return file;
}

bool probe_window(ProbeWindow* out) {
    if (!s_window_read) {
        s_window_read = true;
        const char* text = env_switch_text("PSX_SOURCE_CPU_BOUNDARY_WINDOW");
        if (text != nullptr) {
            if (!probe_parse_window(text, &s_window)) probe_stop("invalid PSX_SOURCE_CPU_BOUNDARY_WINDOW");
            s_window_set = true;
        }
    }
    if (s_window_set && out != nullptr) *out = s_window;
    return s_window_set;
}

bool probe_window_contains(uint64_t cycle) {
    ProbeWindow w;
    return probe_window(&w) && cycle >= w.start && cycle <= w.end;
}

void probe_switches_reset_for_test(void) {
    s_window_read = s_window_set = false;
    s_window = ProbeWindow{};
}
