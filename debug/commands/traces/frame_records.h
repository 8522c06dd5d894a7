// Frame records: the per-frame history ring of guest state and the four RAM snapshot slots.
#pragma once

#include <cstdint>

extern "C" {

// The per-vblank hook: records the frame just ended and advances the frame counter. Returns the
// guest cycle count at recording, 0 when nothing was recorded (movie quiet, no ring or CPU).
uint64_t debug_server_record_frame(uint64_t guest_cycles);
// Frames since boot as the recorder counted them.
uint64_t debug_server_frame_count(void);
// Movie quiet: while on, frames are counted but not recorded. Ignored when PSX_DEBUG_FMV_QUIET
// (read at the first call) starts with "0".
void debug_server_set_fmv_quiet(int on);
int debug_server_fmv_quiet(void);

}  // extern "C"

constexpr uint32_t kFrameHistoryRecords = 36000;

// Allocates the history ring once per process (kept across server stops).
void debug_frame_records_allocate(void);
// Back to no frames, no snapshot slots and PSX_DEBUG_FMV_QUIET unread (tests; the ring stays
// allocated).
void debug_frame_records_reset(void);
