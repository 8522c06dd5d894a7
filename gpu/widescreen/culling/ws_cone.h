// Aspect cone and angle widening: world-space view cones and field-of-view angles of the title,
// widened with the view.
#pragma once

#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

// Writes the widened angle of an ADDI/ADDIU at an angle site to out; 1 when the site matched.
int psx_ws_angle_site(uint32_t pc, uint32_t word, int32_t* out);
// The widened half angle (Q12, 4096 = full turn).
int32_t psx_ws_angle_widen(int32_t angle);
int32_t psx_ws_widen_angle_q12(int32_t angle, int32_t widen_pixels);
// On a cone site writes the cone result for the compare to out; 1 when a site matched.
int psx_ws_aspect_cone_site(const CPUState* cpu, uint32_t pc, uint32_t word, uint32_t computed, uint32_t* out);
// 1 = outside the cone (the title culls the object), 0 = kept.
int32_t psx_ws_aspect_cone_result(uint32_t pc, uint32_t computed, uint32_t object, int32_t x, int32_t z, int32_t y);
int psx_ws_aspect_cone_contains(int32_t x, int32_t z, int32_t y, int32_t forward_x, int32_t forward_z,
                                int32_t forward_y, int32_t cosine_threshold, int32_t widen_pixels);
// The PC with bit 31 set (u32), then from byte 8 the site's eight counters; 1 when a site matched.
int gpu_ws_get_aspect_cone_site_debug(uint32_t pc, void* out);

}  // extern "C"

// The global counters of the cone and angle sites, for the widescreen debug record.
struct WsConeDebug {
    uint64_t counters[8];
    uint32_t longest_queues[3];
    uint64_t angle_calls, angle_unwidened;
    int32_t angle_max_in, angle_max_out;
};
WsConeDebug ws_cone_debug(void);
