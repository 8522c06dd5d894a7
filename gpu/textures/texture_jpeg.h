// JPEG replacement images through libjpeg-turbo: size and RGBA8 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads the picture's size into `width` and `height` and, when `rgba` is given, decodes it there
// (width x height x 4 bytes, which the caller sized from a size read before). libjpeg may hold at
// most `memory` bytes of coefficient and sample buffers; a picture of more than 500 scans is
// refused. 1 on success, 0 for any fault of the file or of memory.
int texture_jpeg_read(const uint8_t* data, size_t size, uint64_t memory, uint8_t* rgba, uint32_t* width,
                      uint32_t* height);
