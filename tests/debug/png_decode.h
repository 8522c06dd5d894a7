// Reads back the PNG files the capture commands write, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Reads an 8-bit RGB PNG written with filter 0 on every row; an empty image when it cannot.
DecodedImage decode_png(const std::string& path);
