// Frame trace: one timing record per render pair in a static ring, exported as JSON, CSV and
// Chrome trace events.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { PSX_FRAME_TRACE_STAGES = 33, PSX_FRAME_TRACE_RING = 4096 };

enum {
    PSX_FRAME_TRACE_PUBLISHED = 1u << 0,
    PSX_FRAME_TRACE_STALE = 1u << 1,
    PSX_FRAME_TRACE_SHED = 1u << 2,
    PSX_FRAME_TRACE_FAILED = 1u << 3,
    PSX_FRAME_TRACE_XR_EMPTY = 1u << 4,
    PSX_FRAME_TRACE_SCENE = 1u << 5,
    PSX_FRAME_TRACE_IO = 1u << 6,
    PSX_FRAME_TRACE_NO_TELEMETRY = 1u << 7,
    PSX_FRAME_TRACE_BASELINE_REUSED = 1u << 8,
    PSX_FRAME_TRACE_XR_REPEAT = 1u << 9,
};

// The layout `psx_frame_trace_read` copies out.
struct PsxFrameTraceRecord {
    uint64_t seq;
    uint64_t open_ms;
    uint64_t guest_frame;
    uint64_t guest_cycle;
    uint64_t attempt;
    uint64_t pair_id;
    uint64_t pair_age_ms;
    uint32_t stages_us[PSX_FRAME_TRACE_STAGES];
    uint32_t shed;
    uint32_t shed_ms;
    uint32_t prims, tex_prims;
    uint32_t prims_l, prims_r;
    uint32_t tex_prims_l, tex_prims_r;
    uint32_t cycles_l, cycles_r;
    uint32_t vram_leaks;
    uint64_t tex_bytes;
    uint32_t gpu_scene_us, gpu_present_us;
    uint32_t gpu_sample_age_frames;
    uint32_t xr_display_delta_us;
    uint32_t flags;
    int32_t eye_failed;
    uint8_t source;
    uint8_t xr_submit_fresh;
    char note[24];
    char failure[24];
};
static_assert(offsetof(PsxFrameTraceRecord, stages_us) == 56);
static_assert(offsetof(PsxFrameTraceRecord, tex_bytes) == 232);
static_assert(offsetof(PsxFrameTraceRecord, eye_failed) == 260);
static_assert(offsetof(PsxFrameTraceRecord, note) == 266);
static_assert(offsetof(PsxFrameTraceRecord, failure) == 290);
static_assert(sizeof(PsxFrameTraceRecord) == 320);

// Reads PSX_FRAME_TRACE and PSX_FRAME_TRACE_CAP now.
void psx_frame_trace_configure_from_env(void);
int psx_frame_trace_enabled(void);
void psx_frame_trace_set_enabled(int enabled);
// Millisecond clock for open times; without one they are 0.
void psx_frame_trace_set_clock(uint64_t (*clock_ms)(void));
// Empties the ring and the counts; the enabled flag and the capacity stay.
void psx_frame_trace_reset(void);

// 1 when a record was opened; 0 while disabled or while another record is open.
int psx_frame_trace_open(void);
// Record writers: no effect unless a record is open.
void psx_frame_trace_add(int stage, uint32_t microseconds);
void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle);
void psx_frame_trace_eye_cycles(int eye, uint32_t cycles);
void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms);
void psx_frame_trace_result(int published, uint64_t pair_id, int eye, const char* failure);
void psx_frame_trace_source(uint32_t value);
void psx_frame_trace_draw(int eye, uint32_t prims, uint32_t tex_prims);
void psx_frame_trace_gpu(uint64_t bytes, uint32_t leaks);
void psx_frame_trace_gpu_sample(uint32_t scene_us, uint32_t present_us, uint32_t age_frames);
void psx_frame_trace_xr_cadence(uint32_t display_delta_us, int fresh);
void psx_frame_trace_flag(uint32_t bits);
void psx_frame_trace_note(const char* text);
void psx_frame_trace_io(const char* text);
// Stores the runtime name and target period while the trace is enabled.
void psx_frame_trace_session(const char* runtime, uint32_t target_period_us);
void psx_frame_trace_commit(void);

uint32_t psx_frame_trace_capacity(void);
uint64_t psx_frame_trace_committed(void);
uint64_t psx_frame_trace_dropped(void);
uint64_t psx_frame_trace_missing(void);
// "?" for an index outside 0..32.
const char* psx_frame_trace_stage_name(int index);
// Names of the set bits joined by "|"; empty when none is set.
void psx_frame_trace_flag_names(uint32_t flags, char* buffer, size_t size);
// Copies up to count of the newest records, oldest first; returns how many.
int psx_frame_trace_read(PsxFrameTraceRecord* buffer, int count);

// Exports of the newest count records (0: all). Return the full length also when the buffer is
// too small; a null buffer only measures; a negative size or an empty buffer gives 0. Like the
// capacity, dropped and read, they read the environment first when nothing did yet.
int psx_frame_trace_to_json(char* buffer, int size, int count);
int psx_frame_trace_to_csv(char* buffer, int size, int count);
int psx_frame_trace_to_chrome_json(char* buffer, int size, int count);

// Tests only: the environment is read again at the next use, from the defaults.
void psx_frame_trace_unconfigure_for_test(void);

}  // extern "C"
