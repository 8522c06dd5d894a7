// Input-route records folded into run-length steps: one digital pad, or one DualShock.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

struct InputRouteStep {
    uint32_t count;
    uint16_t buttons;
};

struct InputDualshockStep {
    uint32_t count;
    uint16_t buttons;
    uint8_t sticks[4];
    uint8_t analog;
};

// Reads `frames` records (8-byte digital, 12-byte DualShock) numbered from 1 and folds equal
// inputs into at most `capacity` steps. Null on success with the step count set, else the reason.
const char* input_route_read_records_capacity(FILE* file, uint32_t frames, InputRouteStep* steps, uint32_t* step_count,
                                              uint32_t capacity);
const char* input_dualshock_route_read_records_capacity(FILE* file, uint32_t frames, InputDualshockStep* steps,
                                                        uint32_t* step_count, uint32_t capacity);

}  // extern "C"

// Little-endian fields of route files.
inline uint32_t route_u32_at(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t route_u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint64_t route_u64_at(const uint8_t* p) { return uint64_t(route_u32_at(p)) | uint64_t(route_u32_at(p + 4)) << 32; }
