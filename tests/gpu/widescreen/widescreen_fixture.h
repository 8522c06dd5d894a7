// A display of a chosen width, a frame counter the test moves, and guest RAM words for the
// widescreen tests; everything is put back after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gpu/gpu_registers.h"
#include "gpu/widescreen/ws_config.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

namespace wsgpu {

// Dot-clock modes of GP1(08) for the display widths the tests use.
enum DisplayWidth : uint32_t { k256 = 0, k320 = 1, k512 = 2, k640 = 3 };

// A display of the given width (full horizontal range), 240 lines, at VRAM x, enabled.
inline void show_display(uint32_t mode, uint32_t x = 0) {
    gpu_write_gp1(0x08000000 | mode);
    gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260);
    gpu_write_gp1(0x07000000 | 256u << 10 | 16);
    gpu_write_gp1(0x05000000 | x);
    gpu_write_gp1(0x03000000);
}

class WsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gpu_reset_state(1);
        gpu_ws_reset();
        psx_host_frame_counter_register(&frame_);
        show_display(k320);
    }
    void TearDown() override {
        for (uint32_t address : written_) std::memset(memory_get_ram_ptr() + (address & 0x1FFFFC), 0, 4);
        psx_host_frame_counter_register(nullptr);
        gpu_ws_reset();
        gpu_reset_state(1);
    }
    // A guest RAM word (physical RAM below 2 MiB).
    void poke_word(uint32_t address, uint32_t value) {
        uint8_t* at = memory_get_ram_ptr() + (address & 0x1FFFFC);
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
        written_.push_back(address);
    }
    void poke_half(uint32_t address, uint16_t value) {
        uint8_t* at = memory_get_ram_ptr() + (address & 0x1FFFFE);
        at[0] = uint8_t(value);
        at[1] = uint8_t(value >> 8);
        written_.push_back(address);
    }
    // 16:9 expanded view (mode 1) or native wide (mode 2).
    static void wide(int32_t mode, int32_t w = 16, int32_t h = 9) { gpu_ws_configure(w, h, 0, 0, mode); }

    uint64_t frame_ = 1000;
    std::vector<uint32_t> written_;
};

}  // namespace wsgpu
