// Replacement image probe and decode: PNG through zlib, JPEG through libjpeg-turbo, still WebP
// through libwebp. A decode holds at most the picture (width x height x 4 bytes), the file's size
// again and the decoders' tables; besides, a progressive JPEG holds the coefficients of its declared
// size (up to 8 bytes a pixel) and a lossless WebP its own copy of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest encoded picture, and what a decoder may hold beside the picture and the file's size.
constexpr uint64_t kTextureImageMaxEncoded = uint64_t(64) << 20;
constexpr uint64_t kTextureDecoderTables = uint64_t(2) << 20;
// The most pixels a replacement picture may have (64 MiB of RGBA); HD movie frames may have up to
// 8,192 pixels a side whatever their count.
constexpr uint64_t kTextureImageMaxPixels = uint64_t(16) << 20;
constexpr uint64_t kMovieFrameMaxPixels = uint64_t(8192) * 8192;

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
                        std::string* error, uint64_t max_pixels = kTextureImageMaxPixels);
int texture_image_decode(const uint8_t* data, size_t size, uint64_t budget, DecodedTextureImage* out,
                         std::string* error, uint64_t max_pixels = kTextureImageMaxPixels);

// Reads a whole picture file, a regular file of 1 byte to 64 MiB, into `bytes`; false for anything
// else, with the reason when `reason` is given.
bool texture_image_read_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason = nullptr);

// Reads and decodes a pack's picture file; false after printing "psxzorv: texture pack: cannot decode
// <path>: <reason>" to standard error.
bool texture_image_load_file(const std::string& path, uint64_t budget, DecodedTextureImage* out);
