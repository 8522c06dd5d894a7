// GPU enhancement switches and their counters.
#include "gpu/enhancements.h"

#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/software/sw_backend.h"
#include "gpu/widescreen/ws_config.h"

static bool s_texture_correction = false;
static bool s_native_wide_correction = false;
static bool s_render_projective = false;
static uint64_t s_native_wide_hits = 0;
static uint64_t s_texture_counters[5] = {};

// Precise geometry is on while any switch that reads it is on (the precise-NCLIP option counts
// whatever the margin, which may widen later); otherwise it follows native-wide projection correction.
extern "C" int gpu_pgxp_rederive_enable(void) {
    if (s_texture_correction || gte_geometry_correction_enabled() || gpu_ws_precise_nclip_option())
        pgxp_set_enabled(1);
    else
        pgxp_set_enabled(s_native_wide_correction ? 1 : 0);
    return pgxp_enabled();
}

extern "C" void gpu_texture_correction_set(int on) {
    s_texture_correction = on != 0;
    gpu_pgxp_rederive_enable();
}

extern "C" int gpu_texture_correction_enabled(void) { return s_texture_correction ? 1 : 0; }

extern "C" uint64_t gpu_texture_correction_hits(void) { return sw_perspective_triangle_count(); }

extern "C" void gpu_texture_correction_stats(uint64_t* calls, uint64_t* weighted, uint64_t* off, uint64_t* no_packet,
                                             uint64_t* no_precise) {
    uint64_t* outs[5] = {calls, weighted, off, no_packet, no_precise};
    for (int i = 0; i < 5; i++)
        if (outs[i] != nullptr) *outs[i] = s_texture_counters[i];
}

extern "C" void psx_mod_set_native_wide_projection_correction(int on) {
    s_native_wide_correction = on != 0;
    s_native_wide_hits = 0;
    pgxp_set_projection_tracking(on != 0 || s_render_projective ? 1 : 0);
    gpu_pgxp_rederive_enable();
}

extern "C" int gpu_ws_native_wide_projection_correction(uint64_t* hits) {
    if (hits != nullptr) *hits = s_native_wide_hits;
    return s_native_wide_correction ? 1 : 0;
}

// Near clipping of native-wide projection is not part of this build.
extern "C" void psx_mod_set_native_wide_near_clip(int) {}

extern "C" void psx_mod_set_render_projective(int on) {
    s_render_projective = on != 0;
    pgxp_set_projection_tracking(on != 0 || s_native_wide_correction ? 1 : 0);
}

bool gpu_render_projective_wanted(void) { return s_render_projective; }
bool gpu_native_wide_correction_on(void) { return s_native_wide_correction; }
void gpu_texture_correction_count(GpuTextureCounter which) { s_texture_counters[which]++; }
void gpu_native_wide_correction_count_hit(void) { s_native_wide_hits++; }
