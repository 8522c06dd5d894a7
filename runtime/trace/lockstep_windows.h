// Block and function lockstep: the frame windows and record-only switches the debug server sets,
// and the comparison results as JSON.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Frames first..last are compared; a last frame of 0 turns the comparison off.
void ls_set_window(uint32_t first, uint32_t last);
// Non-zero: segments are recorded and counted as checked without a replay.
void ls_set_record_only(int flag);
// The block result; returns the length written (the text is always terminated).
int ls_get_diverge_json(char* buffer, size_t size);

void ls_func_set_window(uint32_t first, uint32_t last);
void ls_func_set_record_only(int flag);
// The function result; returns the length written.
int ls_get_func_json(char* buffer, size_t size);

}  // extern "C"

// Windows off, record-only off (tests).
void ls_windows_reset(void);
