// Repeat-rect tiles drawn through GP0 by the OpenGL renderer: the copies land in the margins of
// the native-wide surface, and an untagged tile leaves them empty.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/gpu/opengl/textured/gl_textured_fixture.h"
#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_registers.h"
#include "gpu/opengl/drawing/gl_batch_queue.h"
#include "gpu/opengl/drawing/gl_hires_window.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/wide_surfaces/gl_wide.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_tags.h"
#include "runtime/clock/host_frame.h"
#include "runtime/memory/memory.h"

namespace gl_rect_copies_test {

namespace {

int32_t world_scene() { return 1; }

// Texel u of the 64 x 8 tile is red level 1 + u (u below 31 keeps it a pure red).
uint32_t texel_rgb(int u) { return uint32_t(1 + u) << 3 << 16; }

std::vector<uint32_t> tile(int32_t x, int32_t y) {
    return {0x65000000u, uint32_t(y) << 16 | uint32_t(x), 0u, 8u << 16 | 64u};
}

class GlRectCopies : public GlTexturedTest<1> {
protected:
    void SetUp() override {
        GlTexturedTest<1>::SetUp();
        if (IsSkipped()) return;
        previous_backend_ = gr_backend();
        gr_set_backend(GR_BACKEND_OPENGL);
        gpu_reset_state(1);
        gpu_ws_reset();
        gl_wide_reset();
        psx_host_frame_counter_register(&frame_);
        psx_mod_set_world_scene_predicate(world_scene);
        // A 320 x 240 display at VRAM 0, native wide at 16:9: 53 margin columns per side.
        for (uint32_t w : {0x08000001u, 0x06000000u | 0xC60u << 12 | 0x260u, 0x07000000u | 256u << 10 | 16u,
                           0x05000000u, 0x03000000u})
            gpu_write_gp1(w);
        gpu_ws_configure(16, 9, 0, 0, 2);
        send(0xFFFFFFFFu, {0xE3000000u, 0xE4000000u | 239u << 10 | 319u, 0xE5000000u});
        ASSERT_NE(gl_wide_state().bound, 0u);
        gr_wide_clear(0, 0, 512, 0);
        // The tile's texels at VRAM (512, 256), on a 15-bit page.
        std::vector<uint32_t> upload = {0xA0000000u, 256u << 16 | 512u, 8u << 16 | 64u};
        for (int i = 0; i < 64 * 8; i += 2) upload.push_back(uint32_t(2 + i % 64) << 16 | uint32_t(1 + i % 64));
        send(0xFFFFFFFFu, upload);
        send(0xFFFFFFFFu, {0xE1000000u | 8u | 1u << 4 | 2u << 7});
    }
    void TearDown() override {
        if (ready_) {
            for (uint32_t a : written_) std::memset(memory_get_ram_ptr() + (a & 0x1FFFFC), 0, 4);
            psx_mod_set_world_scene_predicate(nullptr);
            gpu_ws_reset();
            psx_host_frame_counter_register(nullptr);
            gl_wide_reset();
            gpu_reset_state(1);
            gr_set_backend(previous_backend_);
        }
        GlTexturedTest<1>::TearDown();
    }
    static void send(uint32_t source, const std::vector<uint32_t>& words) {
        gpu_set_gp0_source(source);
        for (uint32_t w : words) gpu_write_gp0(w);
        gpu_set_gp0_source(0xFFFFFFFFu);
    }
    // A guest RAM word (physical RAM below 2 MiB).
    void poke_word(uint32_t address, uint32_t value) {
        uint8_t* at = memory_get_ram_ptr() + (address & 0x1FFFFC);
        for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
        written_.push_back(address);
    }
    void node(uint32_t header, const std::vector<uint32_t>& words) {
        poke_word(header, uint32_t(words.size()) << 24 | 0xFFFFFF);
        for (size_t i = 0; i < words.size(); i++) poke_word(header + 4 + 4 * uint32_t(i), words[i]);
    }
    // The wide surface at (x, y) after the queued margin draws are made; the 4:3 band is only
    // composited into it at the present.
    static uint32_t wide_rgb(int x, int y) {
        gl_flush_batches(0x7F01);
        hiw_flush_queue();
        uint32_t v = 0xDEADBEEF;
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, gl_wide_state().bound);
        glf.ReadPixels(x, y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &v);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
        return v & 0xFFFFFF;
    }
    static uint32_t surface_rgb(int x, int y) {
        uint8_t px[4];
        surface_rgba(x, y, px);
        return uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }
    uint64_t frame_ = 1000;
    std::vector<uint32_t> written_;
    int previous_backend_ = 0;
};

// The tile at x = 0 repeated every 64 pixels: the copy at -64 shows its texels 11.. in the left
// margin, the copy at 320 its texels 0.. in the right one; columns 64.. of the picture stay empty.
TEST_F(GlRectCopies, TaggedTileIsRepeatedIntoBothMargins) {
    node(0x8000, tile(0, 100));
    ASSERT_EQ(gpu_ws_tag_repeat_rect(0x8000, 64), 1);
    send(0x8004, tile(0, 100));
    EXPECT_EQ(wide_rgb(0, 100), texel_rgb(11));
    EXPECT_EQ(wide_rgb(10, 100), texel_rgb(21));
    EXPECT_EQ(surface_rgb(0, 100), texel_rgb(0)) << "the tile itself";
    EXPECT_EQ(surface_rgb(64, 100), 0u) << "no copy over the 4:3 picture";
    EXPECT_EQ(wide_rgb(373, 100), texel_rgb(0));
    EXPECT_EQ(wide_rgb(383, 100), texel_rgb(10));
    EXPECT_EQ(wide_rgb(0, 99), 0u);
}

TEST_F(GlRectCopies, UntaggedTileLeavesTheMarginsEmpty) {
    node(0x8000, tile(0, 100));
    send(0x8004, tile(0, 100));
    EXPECT_EQ(surface_rgb(0, 100), texel_rgb(0));
    EXPECT_EQ(wide_rgb(0, 100), 0u);
    EXPECT_EQ(wide_rgb(373, 100), 0u);
}

}  // namespace

}  // namespace gl_rect_copies_test
