// Test helper: reads back the PNG files the debug server writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Image {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// Reads an 8-bit RGB PNG written with filter 0 on every row; an empty image when it cannot.
Image decode_png(const std::string& path);
