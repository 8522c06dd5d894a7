// Stereo pairs and local view layouts: several views of the same guest moment, each eye its own
// render-pass transaction from the same checkpointed state, published together only when every eye
// succeeded; stereo pairs are shed under a time budget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/widescreen/views/ws_render_pass.h"

extern "C" {

struct RenderStereoStats {
    uint64_t attempts, published, refused, failed, shed;
    uint64_t last_published_id, last_published_cycle;
    uint64_t eye_start_cycle[4];
    uint64_t eye_state_hash[4];
    int32_t eye_view[4][3];
    double last_pair_ms, avg_pair_ms;
    int32_t failing_eye;
    const char* reason;
    uint64_t last_failed_attempt, published_at_failure;
    int32_t last_failed_eye;
    const char* last_failed_reason;
    uint64_t shed_streak, longest_shed_streak;
    uint32_t shed_streak_ms;
    uint64_t frames_skipped, budget_changes;
    double budget_ms;
    int32_t budget_source;  // 0 default, 1 a mod, 2 the environment
    double published_age_ms;
    int32_t shedding;
    uint64_t checkpoints, checkpoints_reused, checkpoint_ram_bytes;
};
static_assert(sizeof(RenderStereoStats) == 328);
static_assert(offsetof(RenderStereoStats, eye_view) == 120);
static_assert(offsetof(RenderStereoStats, checkpoints) == 304);

// The request's phase holds the budget's frame count (1..8); the rectangle lies within VRAM. The
// callback draws eye `value`. 1 when the views were published.
int psx_mod_render_stereo(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback, void* user);
int psx_mod_render_local_pair(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback,
                              void* user);
int psx_mod_render_local_triple(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback,
                                void* user);
int psx_mod_render_local_grid(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback,
                              void* user);
// Draws eye 0 (user0) then eye 1 (user1) and reads the pair back as RGBA into `out` (width x height
// x 8 bytes, the left eye first): 1 when both were drawn and read back; 0 running nothing for bad
// arguments, a short buffer, a pair in progress or a stereo status other than 0.
int psx_mod_render_capture_rgba_pair(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback,
                                     void* user0, void* user1, uint8_t* out, size_t out_size);
// 6 while a pair is in progress, else the status of the stereo class.
int psx_mod_render_stereo_status(void);
int psx_mod_set_stereo_presentation(uint32_t value);
int psx_mod_set_local_pair_presentation(uint32_t value);
int psx_mod_set_local_grid_presentation(uint32_t value);
int psx_mod_set_local_triple_presentation(uint32_t value);
// Values outside (0, 1000) ms clear the mod's budget.
void psx_mod_stereo_set_budget_ms(double ms);
void psx_mod_stereo_reset_budget(void);
RenderStereoStats* render_stereo_get_stats(RenderStereoStats* out);
// 1 when now b is at most 24 units c after the capture a.
int render_pass_stereo_pair_fresh(uint64_t a, uint64_t b, uint64_t c);
// A camera pose for the rest of the pass, checked field by field before the GTE sees it.
struct RenderPose {
    uint32_t size;             // at least 176
    int32_t rotation[9];       // rows, 4.12, each -4096..4096
    int32_t translation[3];    // each -65536..65536
    uint32_t projection;       // 0 or 1: the fields up to offset apply
    uint16_t reference_h;      // H at which the focal lengths hold
    uint16_t reserved;         // 0
    int32_t focal[2];          // both positive
    int32_t offset[2];         // screen offsets, 16.16
    uint32_t precise;          // 0 or 1: the double-precision rotation and translation apply
    double precise_rotation[9];     // each within +-1.001
    double precise_translation[3];  // each within +-65536
};
static_assert(sizeof(RenderPose) == 176);
static_assert(offsetof(RenderPose, precise_rotation) == 80);
// 1 when the pose was accepted inside a pass; the transaction puts the previous pose back.
int psx_mod_render_view(const RenderPose* pose);
// The view offset of the GTE for the rest of the pass: 1 inside a pass, else 0.
int psx_mod_render_view_offset(int32_t x, int32_t y, int32_t z);
// At every game session start, with the render passes.
void render_stereo_reset_session(void);

}  // extern "C"
