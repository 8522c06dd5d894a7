// Shared fixture of the software rasteriser tests: a VRAM array bound to the renderer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/software/sw_internal.h"

// Index of the first differing pixel (0 when the sizes differ), or -1 when the pictures agree.
inline long first_difference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i] != b[i]) return static_cast<long>(i);
    return -1;
}

inline uint16_t rgb15(int r, int g, int b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

class SoftwareRaster : public ::testing::Test {
protected:
    void SetUp() override {
        vram.assign(1024 * 512, 0);
        sw_renderer_init(vram.data());
    }
    void TearDown() override { sw_renderer_set_scale(1); }

    uint16_t& px(int x, int y) { return vram[static_cast<size_t>(y) * 1024 + x]; }

    // Pixels of the scaled copy, read through the internal-scale scan-out (alpha dropped, 8-bit channels).
    uint32_t hires(int x, int y) {
        const int k = sw_renderer_scale();
        // One VRAM pixel scans out as a k x k block; read the block holding (x, y).
        std::vector<uint32_t> block(static_cast<size_t>(k) * k);
        sw_render_display_hires(block.data(), k * 4, x / k, y / k, 1, 1);
        return block[static_cast<size_t>(y % k) * k + (x % k)] & 0xFFFFFF;
    }

    // Number of VRAM pixels that are not 0 in the rectangle [x0, x1] x [y0, y1].
    int lit(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) n += px(x, y) != 0;
        return n;
    }

    std::vector<uint16_t> vram;
};

// The 24-bit scan-out value of a 15-bit pixel, alpha dropped.
inline uint32_t rgb24(uint16_t p) {
    auto e = [](uint32_t c) { return (c << 3) | (c >> 2); };
    return (e(p & 31) << 16) | (e((p >> 5) & 31) << 8) | e((p >> 10) & 31);
}
