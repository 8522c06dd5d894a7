// PNG writer: 8-bit RGB images with stored deflate blocks, behind every image the debug server writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

// Writes rows top to bottom, 3 bytes per pixel. 1 when written without a stream error; 0 when
// memory ran out (nothing past IHDR written) or the stream reported an error.
int png_write_rgb(FILE* file, const uint8_t* rgb, int width, int height);
// One chunk: big-endian length, type, data (may be null when length is 0), CRC-32 of type and data.
void png_chunk(FILE* file, const char type[4], const uint8_t* data, size_t length);

}  // extern "C"
