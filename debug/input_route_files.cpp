// Readers of recorded input routes (little-endian header and records, one record per frame).
#include "debug/input_route_files.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxFrames = 1000000;

uint32_t u32_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct Header {
    const char* magic;
    uint32_t version, record_size;
    const char* frame_count_error;
};

// Checks the 24-byte header; null with the frame count, or the reason.
const char* read_header(FILE* file, const Header& want, uint32_t* frames) {
    uint8_t h[24];
    if (std::fread(h, 1, sizeof h, file) != sizeof h) return "short header";
    if (std::memcmp(h, want.magic, 8) != 0 || u32_at(h + 8) != want.version || u32_at(h + 12) != want.record_size) {
        return "header identity";
    }
    *frames = u32_at(h + 16);
    if (u32_at(h + 20) != 0 || *frames < 1 || *frames > kMaxFrames) return want.frame_count_error;
    return nullptr;
}

bool at_end(FILE* file) { return std::fgetc(file) == EOF && std::ferror(file) == 0; }

}  // namespace

extern "C" const char* input_route_read(FILE* file, InputRouteStep* steps, uint32_t* step_count,
                                        uint32_t* frame_count) {
    *step_count = 0;
    *frame_count = 0;
    uint32_t frames = 0;
    if (const char* error = read_header(file, {"PSXRTI1", 1, 8, "frame count"}, &frames)) return error;
    uint32_t count = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t r[8];
        if (std::fread(r, 1, sizeof r, file) != sizeof r) return "short record";
        if (u32_at(r) != i + 1 || r[6] != 0 || r[7] != 0) return "record sequence/reserved";
        const uint16_t buttons = u16_at(r + 4);
        if (count > 0 && steps[count - 1].buttons == buttons) {
            ++steps[count - 1].count;
            continue;
        }
        if (count == kInputRouteReaderSteps) return "step capacity";
        steps[count++] = InputRouteStep{1, buttons};
    }
    if (!at_end(file)) return "trailing bytes/read error";
    *step_count = count;
    *frame_count = frames;
    return nullptr;
}

extern "C" const char* input_dualshock_route_read(FILE* file, InputDualshockStep* steps, uint32_t* step_count,
                                                  uint32_t* frame_count) {
    *step_count = 0;
    *frame_count = 0;
    uint32_t frames = 0;
    if (const char* error = read_header(file, {"PSXRTI2", 2, 12, "frame count/reserved"}, &frames)) return error;
    uint32_t count = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t r[12];
        if (std::fread(r, 1, sizeof r, file) != sizeof r) return "short record";
        if (u32_at(r) != i + 1 || r[10] > 1 || r[11] != 0) return "record sequence/button/reserved";
        InputDualshockStep step{1, u16_at(r + 4), {r[6], r[7], r[8], r[9]}, r[10]};
        if (count > 0) {
            InputDualshockStep& last = steps[count - 1];
            if (last.buttons == step.buttons && std::memcmp(last.sticks, step.sticks, 4) == 0 &&
                last.analog == step.analog) {
                ++last.count;
                continue;
            }
        }
        if (count == kInputRouteReaderSteps) return "step capacity";
        steps[count++] = step;
    }
    if (!at_end(file)) return "trailing bytes/read error";
    *step_count = count;
    *frame_count = frames;
    return nullptr;
}
