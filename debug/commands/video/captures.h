// Captures of the displayed picture: console-resolution and wide PNGs, and the capture mark that
// saves a wide capture and freezes the diagnostic rings around an interesting frame.
#pragma once

#include <cstdint>

extern "C" {

// Writes the widescreen surface of the displayed frame at the internal scale; null on success
// (the size through the optional out-pointers) or the reason.
const char* write_wide_png(const char* path, int* out_width, int* out_height);
// Takes a capture mark unless one is set.
void debug_server_capture_mark(void);

}  // extern "C"

// While a capture mark is set the display ring records nothing.
bool debug_capture_mark_frozen(void);
// The last mark's frame, count, capture file and whether it was written.
uint64_t debug_capture_mark_frame(void);
uint32_t debug_capture_mark_count(void);
const char* debug_capture_mark_file(void);
bool debug_capture_mark_written(void);
// Releases the mark and thaws the rings.
void debug_capture_mark_release(void);
// The front end's freeze of its presented-image ring, called with 1 at a mark and 0 at its release
// (null: none).
void debug_capture_set_ring_freeze(void (*set_frozen)(int frozen));
// Writes the displayed picture at console resolution (at most 640 x 512); null on success or the reason.
const char* write_display_png(const char* path, uint32_t* out_width, uint32_t* out_height);
