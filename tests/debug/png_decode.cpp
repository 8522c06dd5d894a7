// Test helper: reads back the PNG files the debug server writes.
#include "debug/png_decode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

Image decode_png(const std::string& path) {
    std::vector<uint8_t> png;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) png.insert(png.end(), buffer, buffer + n);
        std::fclose(f);
    }
    Image image;
    std::vector<uint8_t> idat;
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = be32(&png[at]);
        const std::string type(png.begin() + long(at) + 4, png.begin() + long(at) + 8);
        if (type == "IHDR") {
            image.width = be32(&png[at + 8]);
            image.height = be32(&png[at + 12]);
        }
        if (type == "IDAT") idat.insert(idat.end(), png.begin() + long(at) + 8, png.begin() + long(at) + 8 + length);
        at += 12 + length;
    }
    std::vector<uint8_t> raw(size_t(image.height) * (1 + image.width * 3));
    uLongf raw_size = raw.size();
    if (raw.empty() || uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK || raw_size != raw.size()) {
        return Image{};
    }
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = &raw[y * (1 + image.width * 3)];
        EXPECT_EQ(row[0], 0);
        image.rgb.insert(image.rgb.end(), row + 1, row + 1 + image.width * 3);
    }
    return image;
}
