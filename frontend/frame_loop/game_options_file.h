// Game options kept across runs: guest-RAM option values remembered in a small name=value file.
#pragma once

#include <cstdint>

extern "C" {

// Arms persistence for `count` fields (at most 32) and reads the file. A null path or a count of 0
// or less arms nothing. Null minimum or maximum arrays mean no lower or upper bound.
void game_options_configure(const char* path, const uint32_t* addresses, const int32_t* sizes,
                            const char* const* names, const int32_t* minimums, const int32_t* maximums, int count);
// The value the game stores when it initialises the option at `address`: the remembered one when
// the file supplied it, else `value`. Called by translated game code.
uint32_t psx_game_option_store(uint32_t address, uint32_t value);
// The number of fields armed (the count given, at most 32).
int game_options_field_count(void);
// Writes the fields the game set this run to the file, keeping its other lines; nothing while every
// value is 0 and no file was read.
void game_options_save_now(void);
// The status as JSON into `buffer`; returns the length formatted.
int game_options_debug_json(char* buffer, int size);

}  // extern "C"
