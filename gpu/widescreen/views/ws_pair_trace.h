// The frame trace as the render pairs see it: one record per traced stereo pair, the eye stages of
// its transactions and the stages a mod marks inside an eye. The trace itself belongs to the frame
// loop, which registers its operations; without them nothing is traced.
#pragma once

#include <cstdint>

extern "C" {

// The frame trace's operations (frontend/frame_loop/telemetry/frame_trace.h).
struct RenderPairTraceHooks {
    int (*enabled)(void);
    int (*open)(void);
    void (*add)(int stage, uint32_t microseconds);
    void (*attempt)(uint64_t attempt, uint32_t shed, uint32_t shed_ms);
    void (*result)(int published, uint64_t pair_id, int eye, const char* failure);
    void (*draw)(int eye, uint32_t prims, uint32_t tex_prims);
    void (*eye_cycles)(int eye, uint32_t cycles);
    void (*gpu_sample)(uint32_t scene_us, uint32_t present_us, uint32_t age_frames);
    void (*flag)(uint32_t bits);
    void (*note)(const char* text);
    void (*commit)(void);
    // Reads the environment again, sets the host millisecond clock and empties the ring.
    void (*restart)(void);
};
void render_pair_trace_set_hooks(const RenderPairTraceHooks* hooks);

// Adds a note and the "scene" flag to the open record.
void psx_mod_frame_trace_note(const char* text);
// Stage 0..32 timed by the renderer's counter, only inside a traced eye transaction.
void psx_mod_frame_trace_stage_begin(uint32_t stage);
void psx_mod_frame_trace_stage_end(uint32_t stage);

}  // extern "C"

// Stages of a traced pair.
enum : int {
    kTraceGuestSim = 0,
    kTracePairTotal = 1,
    kTraceEyeBeginLeft = 2,
    kTraceEyeBeginRight = 6,
    kTraceHudCapture = 18,
    kTraceHudDraw = 19,
    kTraceHudReadback = 20,
    kTraceSnapshotPublish = 30,
};

// Driven by the mod render entry points (psx_mod_render_...), which code modules call by name; only
// the restart also comes from the game session's start.
// 1 when the trace is switched on and a record was opened for this pair.
int pair_trace_open(void);
void pair_trace_add(int stage, uint64_t microseconds);
void pair_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms);
void pair_trace_flag(uint32_t bits);
void pair_trace_result(int published, uint64_t pair_id, int eye, const char* failure);
// A GPU time sample of the renderer's newest timing record.
void pair_trace_gpu_sample(void);
void pair_trace_commit(void);
// Microseconds since the previous call (0 the first time after a restart).
uint64_t pair_trace_since_last_attempt_us(void);
// Eye transactions of a traced pair: the eye (0 or 1, -1 for none) whose stages a mod may mark and
// whose draw counts and cycles go into the record.
void pair_trace_eye_begin(int eye);
void pair_trace_eye_end(uint64_t begin_us, uint64_t span_us, uint64_t end_us, uint64_t restore_us, uint64_t cycles,
                        int reused_checkpoint);
// Clears the stage marks of a mod.
void pair_trace_clear_marks(void);
// At every game session start.
void pair_trace_restart(void);
