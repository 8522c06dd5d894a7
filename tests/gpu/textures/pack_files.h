// Files of test texture packs: RGBA pictures written as PNG or WebP, and raw bytes.
#pragma once

#include <stb/stb_image_write.h>
#include <webp/encode.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Built into the system stb library but not declared by its header.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace pack_files {

// A w x h picture whose every pixel is `rgba`.
inline std::vector<uint8_t> solid(int w, int h, uint32_t rgba) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = uint8_t(rgba >> 24);
        pixels[i + 1] = uint8_t(rgba >> 16);
        pixels[i + 2] = uint8_t(rgba >> 8);
        pixels[i + 3] = uint8_t(rgba);
    }
    return pixels;
}

inline bool write_png(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
    return stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4) != 0;
}

inline bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
    return bytes;
}

inline std::vector<uint8_t> png_bytes(int w, int h, const std::vector<uint8_t>& rgba) {
    int length = 0;
    unsigned char* data = stbi_write_png_to_mem(rgba.data(), w * 4, w, h, 4, &length);
    std::vector<uint8_t> bytes(data, data + length);
    free(data);
    return bytes;
}

// Lossless still WebP.
inline std::vector<uint8_t> webp_bytes(int w, int h, const std::vector<uint8_t>& rgba) {
    uint8_t* data = nullptr;
    const size_t length = WebPEncodeLosslessRGBA(rgba.data(), w, h, w * 4, &data);
    std::vector<uint8_t> bytes(data, data + length);
    WebPFree(data);
    return bytes;
}

}  // namespace pack_files
