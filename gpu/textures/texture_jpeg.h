// JPEG replacement images through libjpeg-turbo: size and RGBA8 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/textures/texture_decode_result.h"

// Reads the picture's size into `width` and `height` and, when `rgba` is given, decodes it there
// (width x height x 4 bytes, which the caller sized from a size read before). libjpeg may hold at
// most `memory` bytes of sample buffers and tables, and the coefficients of the picture's declared
// size besides when it decodes; a picture of more than 500 scans is refused. 1 on success; kTextureDecodeSizeChanged when the picture's size is not the one given in
// `width` and `height`; kTextureDecodeOutOfMemory when libjpeg needed more than `memory`; 0 for any
// other fault of the file.
int texture_jpeg_read(const uint8_t* data, size_t size, uint64_t memory, uint8_t* rgba, uint32_t* width,
                      uint32_t* height);
