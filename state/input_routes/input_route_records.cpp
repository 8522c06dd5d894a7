// Route records: one per frame, numbered from 1, merged into steps of equal input.
#include "state/input_routes/input_route_records.h"

#include <cstring>

extern "C" const char* input_route_read_records_capacity(FILE* file, uint32_t frames, InputRouteStep* steps,
                                                         uint32_t* step_count, uint32_t capacity) {
    *step_count = 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t r[8];
        if (std::fread(r, 1, sizeof r, file) != sizeof r) return "short record";
        if (route_u32_at(r) != i + 1 || r[6] != 0 || r[7] != 0) return "record sequence/reserved";
        const uint16_t buttons = route_u16_at(r + 4);
        if (count > 0 && steps[count - 1].buttons == buttons) {
            ++steps[count - 1].count;
            continue;
        }
        if (count == capacity) return "step capacity";
        steps[count++] = InputRouteStep{1, buttons};
    }
    *step_count = count;
    return nullptr;
}

extern "C" const char* input_dualshock_route_read_records_capacity(FILE* file, uint32_t frames,
                                                                   InputDualshockStep* steps, uint32_t* step_count,
                                                                   uint32_t capacity) {
    *step_count = 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        uint8_t r[12];
        if (std::fread(r, 1, sizeof r, file) != sizeof r) return "short record";
        if (route_u32_at(r) != i + 1 || r[10] > 1 || r[11] != 0) return "record sequence/button/reserved";
        const InputDualshockStep step{1, route_u16_at(r + 4), {r[6], r[7], r[8], r[9]}, r[10]};
        if (count > 0) {
            InputDualshockStep& last = steps[count - 1];
            if (last.buttons == step.buttons && std::memcmp(last.sticks, step.sticks, 4) == 0 &&
                last.analog == step.analog) {
                ++last.count;
                continue;
            }
        }
        if (count == capacity) return "step capacity";
        steps[count++] = step;
    }
    *step_count = count;
    return nullptr;
}
