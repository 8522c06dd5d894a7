// PNG writer for captures: 8-bit RGB images in stored (uncompressed) deflate blocks, checksums
// computed here; no compression library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" {

// Writes rows top to bottom, 3 bytes per pixel. 1 when written without a stream error; 0 for a
// size below 1 or pixels beyond one chunk's 2^31 - 1 bytes (nothing written), when memory ran out
// (after the signature and the header chunk, which stay for the caller) or on a stream error.
int png_write_rgb(FILE* file, const uint8_t* rgb, int width, int height);
// One chunk: big-endian length, type, data (may be null when length is 0), CRC-32 of type and data.
void png_chunk(FILE* file, const char type[4], const uint8_t* data, size_t length);
// Writes the picture as the file `path` (under a new temporary name that no existing file or link
// holds, flushed, then renamed): 1 written;
// 0 with no file left at `path` (an older file there stays) and, when `error` is given, the reason:
// "cannot open file" or "png encode failed".
int png_write_rgb_file(const char* path, const uint8_t* rgb, int width, int height, const char** error);

}  // extern "C"
