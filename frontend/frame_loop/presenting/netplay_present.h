// Netplay presentation rules of the frame loop: the held last picture while the session
// resimulates, live pictures during a long catch-up, the local player's view or half of a vertically
// split screen, the thinned-out presents of a 24-bit movie and the gaps between presents.
#pragma once

#include <cstdint>

#include "gpu/display.h"

extern "C" {
// Shows the last picture again, at most once per hold interval.
void netplay_hold_last_present_tick(void);
// 1 when this vblank holds the last picture instead of presenting: the session holds its newest
// frame, or resimulates a movie, an unknown tick, or a tick already shown that the catch-up does
// not present live. A tick beyond every one shown is presented and becomes the highest shown.
int netplay_present_should_hold(void);
// 1 when this catch-up vblank, `remainder` frames from the frontier, should present live.
int netplay_replay_catchup_should_live_present(uint32_t remainder);
// This peer's local port (0 or 1) when the title splits the screen vertically, a session is active
// and the last frame was split; else -1.
int netplay_local_viewport_slot(void);
// The session's local view of a display that is neither 24-bit nor off nor empty: 1 with its
// rectangle (relative to the display start), else 0.
int netplay_game_local_view(const GpuDisplayInfo* info, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
// Notes the time since the previous present, during a session with PSX_NETPLAY_TIMING on.
void netplay_note_present(void);
// 1 when this vblank of a session's 24-bit movie (MDEC output recent) is one the movie divider
// skips: one vblank of every PSX_NET_FMV_PRESENT_DIV (1..8, else 2) presents.
int netplay_fmv_divider_skip(int depth24, int mdec_recent);
// A new schedule: the next movie vblank presents.
void netplay_fmv_divider_reset(void);
}

// The VRAM area OpenGL shows for a netplay view: the local view, offset by the display start and
// at 4:3, or the local half of a split display.
struct NetplayGlArea {
    int x, y, width, height, force_43;
};
// 1 with the area when a local view or the local half applies to the display, else 0.
int netplay_gl_view_area(const GpuDisplayInfo& info, NetplayGlArea* area);
// PSX_NETPLAY_TIMING (non-zero), read once.
bool netplay_timing_enabled();
// netplay_note_present at a time in ms.
void netplay_note_present_at(uint64_t now_ms);
// The 95th percentile and the largest of the gaps noted since the last take, in ms; their count.
// The list is emptied.
int netplay_present_gaps_take(uint32_t* p95, uint32_t* max);
// PSX_NET_FMV_PRESENT_DIV's divider: an unsigned integer 1..8, anything else 2.
int netplay_fmv_divider_value(const char* text);
// Tests: every rule back to its start, the switches unread.
void netplay_present_reset();

// The hold interval: the pacing period rounded, within 8..33 ms.
int netplay_hold_interval_ms(double period_ms);
// Packs each of `rows` rows of `*width` pixels to the local half (port 0 the left, port 1 the
// right) in place; 1 when cropped, 0 for a missing picture, a width of 1 or less, no rows or a port
// other than 0 and 1.
int netplay_crop_rows_to_half(uint32_t* pixels, uint32_t* width, int rows, int port);
