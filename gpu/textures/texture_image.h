// Replacement image probe and decode: PNG through stb_image, JPEG through libjpeg-turbo, still WebP
// through libwebp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TextureImageProbe {
    uint32_t width;
    uint32_t height;
    uint32_t format;  // 0 PNG, 1 JPEG, 2 WebP
};

struct DecodedTextureImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // RGBA8, rows top to bottom
};

// 1 with the probe filled, or 0 with one line in `error`; the limits hold before any pixel memory.
int texture_image_probe(const uint8_t* data, size_t size, uint64_t budget, TextureImageProbe* out,
                        std::string* error);
int texture_image_decode(const uint8_t* data, size_t size, uint64_t budget, DecodedTextureImage* out,
                         std::string* error);

// Reads a whole picture file of 1 byte to 64 MiB into `bytes`; false for any other size or a
// failed open or read.
bool texture_image_read_file(const std::string& path, std::vector<uint8_t>* bytes);
