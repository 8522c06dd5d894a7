// Filters a presenter may run over each finished frame of 32-bit pixels: the frame blend (mean of
// this frame and the previous one) and the flash guard (eases large brightness jumps and strobing).
#pragma once

#include <cstdint>

extern "C" {

struct ZorvFrameBlend;
struct ZorvFlashGuard;

struct ZorvFlashGuardStats {
    uint64_t frames_seen;
    uint64_t frames_limited;
    uint64_t strobe_events;
    int32_t largest_change;
    int32_t strobe_active;
};

// A null state makes every call do nothing and return 0. Frames are rejected (0, untouched) when
// the pixels are null, a size is not positive or the pitch (bytes) is below 4 x width.
ZorvFrameBlend* zorv_frame_blend_create(void);
void zorv_frame_blend_destroy(ZorvFrameBlend* state);
void zorv_frame_blend_reset(ZorvFrameBlend* state);
// Replaces the frame by the mean of it and the previous input frame; 1 when blended.
int zorv_frame_blend_apply(ZorvFrameBlend* state, uint32_t* pixels, int width, int height, int pitch);
// Blends like apply but keeps the stored frame, for showing the same frame again; 1 when blended.
int zorv_frame_blend_apply_holding(ZorvFrameBlend* state, uint32_t* pixels, int width, int height, int pitch);

ZorvFlashGuard* zorv_flash_guard_create(void);
void zorv_flash_guard_destroy(ZorvFlashGuard* state);
// The largest change of a channel mean shown at once, 0..255 (0 turns the guard off); default 12.
void zorv_flash_guard_set_limit(ZorvFlashGuard* state, int limit);
int zorv_flash_guard_get_limit(ZorvFlashGuard* state);
// Forgets the stored frame and the strobe window; the statistics stay.
void zorv_flash_guard_reset(ZorvFlashGuard* state);
// 1 when the frame was limited (changed in place).
int zorv_flash_guard_apply(ZorvFlashGuard* state, uint32_t* pixels, int width, int height, int pitch);
void zorv_flash_guard_get_stats(ZorvFlashGuard* state, ZorvFlashGuardStats* stats);

}  // extern "C"
