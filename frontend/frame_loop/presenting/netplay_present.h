// Netplay presentation rules of the frame loop: the held last picture while the session
// resimulates, live pictures during a long catch-up, and the local player's half of a vertically
// split screen.
#pragma once

#include <cstdint>

extern "C" {
// Shows the last picture again, at most once per hold interval.
void netplay_hold_last_present_tick(void);
// 1 when this catch-up vblank, `remainder` frames from the frontier, should present live.
int netplay_replay_catchup_should_live_present(uint32_t remainder);
// This peer's local port (0 or 1) when the title splits the screen vertically, a session is active
// and the last frame was split; else -1.
int netplay_local_viewport_slot(void);
}

// The hold interval: the pacing period rounded, within 8..33 ms.
int netplay_hold_interval_ms(double period_ms);
// Packs each of `rows` rows of `*width` pixels to the local half (port 0 the left, port 1 the
// right) in place; 1 when cropped, 0 for a missing picture, a width of 1 or less, no rows or a port
// other than 0 and 1.
int netplay_crop_rows_to_half(uint32_t* pixels, uint32_t* width, int rows, int port);
