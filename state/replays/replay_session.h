// Replay session: recording player 1's input with the state it started from, and playing it back
// with periodic digest checks and a final comparison.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

// 0 idle, 1 recording requested (anchor pending), 2 recording, 3 playback requested, 4 playing.
int32_t replay_session_state(void);
// 0 incomplete, 1 in sync, 2 diverged, 3 stopped by input, 4 failed.
int32_t replay_session_last_result(void);
int replay_session_owns_p1(void);
int replay_session_rec_visible(uint64_t milliseconds);
int replay_session_first_divergence(uint32_t* frame, uint32_t* parts);
uint32_t replay_session_digests_checked(void);
void replay_session_set_verdict_path(const char* path);

int replay_session_record_to(const char* path);
int replay_session_record_power_on(const char* path);
int replay_session_toggle_record(void);
int replay_session_play_file(const char* path);
int replay_session_play_slot(int slot);
void replay_session_shutdown(void);

// Once per vertical blank with player 1's input (button word active low, sticks s0..s3); 1 when the
// outputs hold the input to feed into port 1 instead.
int replay_session_boundary(uint16_t buttons, const uint8_t sticks[4], uint16_t* buttons_out, uint8_t sticks_out[4]);

}  // extern "C"

// Verdict pieces: the parts text ("core,av,aux,ext" or "none") and a "name=value" line's value.
const char* digest_parts_text(uint32_t parts, char buffer[32]);
void line_value(const char* text, const char* name, char* buffer, size_t size);
// Writes a JSON string member value (quoted and escaped).
void replay_json_string(FILE* file, const char* text);
