// Mod render passes: a stretch of guest code run again inside a checkpointed transaction with guest
// time frozen, so that the GPU draws an extra picture, and every effect on the machine undone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/cpu_state.h"

extern "C" {

struct RenderPassRequest {
    uint32_t size;   // at least 16
    uint32_t phase;  // 16.16 time within the present interval; plain passes need 1..65535
    uint16_t x, y, width, height;
};
static_assert(sizeof(RenderPassRequest) == 16);

// Returns non-zero when it drew the pass; value is the phase (plain passes) or 0 (local views).
typedef int (*RenderPassCallback)(CPUState* cpu, void* user, uint32_t value);

// The last failed transaction.
struct RenderPassFailure {
    const char* reason;
    const char* gl_reason;
    const char* gl_resource;
    uint64_t serial;
    uint64_t plan_serial;
    uint64_t guest_cycle;
    int32_t status;
    int32_t gl_status;
    uint32_t size, phase;
    uint16_t x, y, width, height;
    uint32_t gl_fbo_status, gl_error_before, gl_error;
    int32_t gl_generation, gl_requested_w, gl_requested_h, gl_capture_w, gl_capture_h;
    uint8_t reserved[160 - 104];
};
static_assert(sizeof(RenderPassFailure) == 160);

struct RenderPassStats {
    uint64_t plans, phases_planned, phases_wanted, plans_refused;
    uint64_t transactions, argument_failures, status_refusals, gl_begin_failures, checkpoint_failures;
    RenderPassFailure last_failure;
    uint64_t passes, local_views, local_view_calls, faults, discarded, watchdog_overruns, vram_leaks, device_reads;
    uint32_t last_read_address, last_read_width;
    uint64_t nesting_imbalances;
    char nesting[192];
    uint64_t verifications, verify_mismatches, spans, span_failures;
    uint64_t dropped[6];  // 0 SPU, 1 CD-ROM, 2 timers, 3 DMA, 4 GPU, 5 other
    double last_ms, avg_ms;
    double avg_begin_ms, avg_span_ms;
    double avg_end_ms, avg_restore_ms;
    uint64_t last_span_cycles;
    int32_t disabled;
    int32_t watchdog_fired;
};
static_assert(sizeof(RenderPassStats) == 648);
static_assert(offsetof(RenderPassStats, last_failure) == 72);
static_assert(offsetof(RenderPassStats, nesting) == 312);
static_assert(offsetof(RenderPassStats, dropped) == 536);

// Services of the areas above, registered at start-up; an empty entry answers "no".
struct RenderPassHostHooks {
    int (*netplay_resimulating)(void);
    int (*selfcheck_resimulating)(void);
    int (*rewind_browser_open)(void);
    int (*fast_forward)(void);             // presentation fast-forward
    uint64_t (*device_state_hash)(uint64_t hash);  // mixes the CD-ROM, SPU, serial-port and MDEC images in
    // The frame interpolation a mod sets (psx_mod_set_frame_interpolation and its companions) and a
    // mod option's value (psx_mod_option_value).
    int (*set_interpolation)(uint32_t presents_per_second);
    int (*set_interpolation_blend)(uint32_t mode);
    int (*set_interpolation_source)(uint32_t source);
    int (*option_value)(const char* package, const char* feature, const char* option, char* out, unsigned size);
    // Netplay's local view is cleared after each successful local view (psx_netplay_local_view_clear).
    void (*local_view_clear)(void);
};
void render_pass_set_host_hooks(const RenderPassHostHooks* hooks);

// 1 when the pass drew and was rolled back cleanly, else 0.
int psx_mod_render_pass(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback, void* user);
int psx_mod_render_local_view(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback,
                              void* user);
// Runs guest code from start until control arrives at end (exclusive, in the same segment) inside a
// pass: 1 when it arrived; 0 outside a pass or on failure.
int psx_mod_run_guest_span(CPUState* cpu, uint32_t start, uint32_t end);
// Plans the passes of the coming guest frame: rate 1..8 guest frames, lead 0..8 vblanks; the number
// of 16.16 phases written (0 refused). The next plain pass then opens a generation.
int psx_mod_render_pass_plan(uint32_t rate, uint32_t lead, uint32_t* phases, uint32_t capacity);
struct RenderPassFrameRequest {
    uint32_t size;  // at least 20
    uint32_t rate;  // 1..8
    uint32_t lead;  // 0..8
    uint16_t x, y, width, height;
};
static_assert(sizeof(RenderPassFrameRequest) == 20);
// A plan and one plain pass per planned phase: the passes that succeeded.
int psx_mod_render_pass_frame(CPUState* cpu, const RenderPassFrameRequest* request, RenderPassCallback callback,
                              void* user);
// Switches frame interpolation to render-pass pictures at the rate a mod option names.
int psx_mod_activate_render_pass_rate(const char* package, const char* feature, const char* option, int flip);
// 0 or 1: whether generations are made before the flip now shown; 1, or 0 for other values.
int psx_mod_set_render_pass_flip(int flip);
int psx_mod_render_pass_status(void);
int psx_mod_render_local_view_status(void);
int psx_mod_local_view_scope(void);
// Permits plain and stereo passes while netplay is active; always 1.
int psx_mod_set_render_pass_netplay(int permitted);
int render_pass_netplay_permitted(void);

// 1 allowed; 0 refused (device registers that a pass cannot roll back).
int render_pass_mmio_read_allowed(uint32_t address, uint32_t width);
// -1 allowed; 0..5 the kind of store that is refused.
int render_pass_mmio_class(uint32_t address, uint32_t value, uint32_t width);
RenderPassStats* render_pass_get_stats(RenderPassStats* out);
// PSX_RENDER_PASS_VERIFY, read once: set, not empty and not beginning with "0".
int render_pass_verification_enabled(void);
// At every game session start.
void render_pass_reset_session(void);

}  // extern "C"

// The helpers below serve the mod entry points above, which code modules call by name.
// A successful plan: counted, and the next plain pass opens a generation at the rate.
void render_pass_arm_plan(uint32_t rate, uint32_t wanted, uint32_t planned);
void render_pass_note_plan_refused(uint32_t wanted);
void render_pass_disarm_plan(void);
const RenderPassHostHooks& render_pass_host_hooks(void);
// Eye transactions of stereo pairs and local layouts (kind 0 or 1, or 2 + eye): as a pass.
int render_pass_eye(CPUState* cpu, const RenderPassRequest* request, RenderPassCallback callback, void* user,
                    int kind);
// Where eye 0..3 of the current pair started (guest cycle, state hash with verification) and the
// GTE render view it left.
void render_pass_eye_record(int eye, uint64_t* start, uint64_t* hash, int32_t view[3]);
// A new pair: the plan serial advances (no backup reuse from before), the eye records clear and no
// eye checkpoint is left to reuse.
void render_pass_begin_pair(void);
// The next eye takes a full checkpoint.
void render_pass_invalidate_eye_checkpoint(void);
struct RenderPassPairCounts {
    uint64_t faults, verify_mismatches, checkpoints, checkpoint_bytes, checkpoints_reused;
};
RenderPassPairCounts render_pass_pair_counts(void);
// Eyes of a pair capture: no projective rendering.
void render_pass_set_capture_mode(int on);
// The status of a class: 0 plain, 1 stereo, 2 local view, 3 local layout.
int render_pass_status(int status_class);
// The machine-state hash compared before and after a pass.
uint64_t render_pass_state_hash(const CPUState* cpu);
