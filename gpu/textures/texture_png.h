// PNG replacement images through zlib, decoded row by row into the caller's RGBA8 pixels: beside
// the picture a decode holds two rows and the inflater, never the whole inflated stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/textures/texture_decode_result.h"

// The picture's size from its header (IHDR, the first chunk); 1, or 0 for a malformed header.
int texture_png_size(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height);

// Decodes the picture (of the size read by `texture_png_size`) into `rgba` (width x height x 4
// bytes); its working memory may not exceed `memory` bytes. 1 on success, 0 for a malformed file,
// kTextureDecodeOutOfMemory when the working memory would exceed `memory` or an allocation failed.
int texture_png_decode(const uint8_t* data, size_t size, uint64_t memory, uint8_t* rgba, uint32_t width,
                       uint32_t height);
