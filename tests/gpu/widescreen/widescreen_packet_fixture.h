// Widescreen tests that need a packet in guest RAM or a packet under execution.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "gpu/gpu_state.h"
#include "gpu/widescreen/ws_title_config.h"
#include "widescreen_fixture.h"

namespace wsgpu {

class WsPacketTest : public WsTest {
protected:
    void TearDown() override {
        set_current(0xFFFFFFFFu, {});
        WsTest::TearDown();
    }
    // A linked-list node at header address: the header word (count and next) then the words.
    void node(uint32_t header_address, std::initializer_list<uint32_t> words, uint32_t next = 0xFFFFFF) {
        poke_word(header_address, uint32_t(words.size()) << 24 | next);
        uint32_t a = header_address + 4;
        for (uint32_t w : words) {
            poke_word(a, w);
            a += 4;
        }
    }
    // The packet GP0 execution is working on.
    static void set_current(uint32_t address, std::initializer_list<uint32_t> words) {
        g_gpu.gp0_cmd_source_addr = address;
        uint32_t n = 0;
        for (uint32_t w : words) g_gpu.gp0_cmd_buf[n++] = w;
        g_gpu.gp0_words_collected = g_gpu.gp0_words_needed = n;
    }
    void advance(uint64_t frames) { frame_ += frames; }
    // Every frame counts as gameplay shown wide (reset with the configuration).
    static void wide_frames() { gpu_ws_set_full_2d(1); }
};

// Packet tests with the automatic UI squash on, the view wide and every frame shown wide.
class WsSquashTest : public WsPacketTest {
protected:
    void SetUp() override {
        WsPacketTest::SetUp();
        gpu_ws_set_auto_ui_squash(1);
        wide(1);
        wide_frames();
    }
    // GP0(60h) words of a flat rectangle.
    static constexpr uint32_t pos(int32_t x, int32_t y) { return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF); }
};

}  // namespace wsgpu
