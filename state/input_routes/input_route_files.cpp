// Readers of recorded input routes (little-endian header and records, one record per frame).
#include "state/input_routes/input_route_files.h"

#include <cstring>

namespace {

constexpr uint32_t kMaxFrames = 1000000;

struct Header {
    const char* magic;
    uint32_t version, record_size;
    const char* frame_count_error;
};

// Checks the 24-byte header; null with the frame count, or the reason.
const char* read_header(FILE* file, const Header& want, uint32_t* frames) {
    uint8_t h[24];
    if (std::fread(h, 1, sizeof h, file) != sizeof h) return "short header";
    if (std::memcmp(h, want.magic, 8) != 0 || route_u32_at(h + 8) != want.version ||
        route_u32_at(h + 12) != want.record_size) {
        return "header identity";
    }
    *frames = route_u32_at(h + 16);
    if (route_u32_at(h + 20) != 0 || *frames < 1 || *frames > kMaxFrames) return want.frame_count_error;
    return nullptr;
}

bool at_end(FILE* file) { return std::fgetc(file) == EOF && std::ferror(file) == 0; }

}  // namespace

extern "C" const char* input_route_read(FILE* file, InputRouteStep* steps, uint32_t* step_count,
                                        uint32_t* frame_count) {
    *step_count = 0;
    *frame_count = 0;
    uint32_t frames = 0, count = 0;
    if (const char* error = read_header(file, {"PSXRTI1", 1, 8, "frame count"}, &frames)) return error;
    if (const char* error = input_route_read_records_capacity(file, frames, steps, &count, kInputRouteReaderSteps)) {
        return error;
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
    uint32_t frames = 0, count = 0;
    if (const char* error = read_header(file, {"PSXRTI2", 2, 12, "frame count/reserved"}, &frames)) return error;
    if (const char* error =
            input_dualshock_route_read_records_capacity(file, frames, steps, &count, kInputRouteReaderSteps)) {
        return error;
    }
    if (!at_end(file)) return "trailing bytes/read error";
    *step_count = count;
    *frame_count = frames;
    return nullptr;
}
