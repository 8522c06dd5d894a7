// PNG writer for captures: truecolour RGB with stored (uncompressed) deflate blocks.
#pragma once

#include <cstdint>
#include <cstdio>

// Writes a w x h picture of packed RGB rows; true when no stream error occurred.
bool png_write_rgb(FILE* file, uint32_t width, uint32_t height, const uint8_t* rgb);
