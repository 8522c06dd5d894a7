// The fixture of the textured-path tests: the OpenGL test session in a 64 x 64 window at a chosen
// internal scale.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/gpu/opengl/gl_session.h"
#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/textured/gl_textured_batch.h"
#include "gpu/opengl/textured/gl_textured_depth.h"

// The stencil byte of framebuffer `fbo` at (x, y), GL rows counted from the bottom.
inline uint8_t gl_test_stencil_at(GLuint fbo, int x, int y) {
    uint8_t v = 0xEE;
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, fbo);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 1);
    glf.ReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &v);
    glf.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    return v;
}

// Tests on the renderer at scale `Scale`, with the GL side authoritative (dual mode off): VRAM
// cleared, settings at their defaults and the drawing state neutral before every test. A suite
// whose renderer could not start skips.
template <int Scale>
class GlTexturedTest : public GlSessionTest {
protected:
    static void SetUpTestSuite() {
        session_ = new GlSession(64, 64);
        ready_ = start_renderer(Scale);
    }
    static void TearDownTestSuite() {
        if (ready_) stop_renderer();
        GlSessionTest::TearDownTestSuite();
        ready_ = false;
    }

    void SetUp() override {
        if (!ready_) GTEST_SKIP() << session_->error();
        table_ = &GL_BACKEND;
        table_->init(vram_.data());  // the software side is reset around every test
        gl_renderer_settings_reset();
        gl_apply_shared_uniforms(0);
        table_->set_draw_area(0, 0, 1023, 511);
        table_->set_mask_bits(0, 0);
        table_->set_semi_transparency(0, 0);
        table_->set_texture_window(0);
        table_->set_color_modulation(128, 128, 128, 1);
        table_->set_texture_filter(0);
        table_->set_dither(0);
        std::vector<uint16_t> zero(1024 * 512, 0);
        table_->vram_transfer_in(0, 0, 1024, 512, zero.data());
        tex_batch_counters_reset();
        depth_state_reset();
    }

    void TearDown() override {
        if (!ready_) return;
        gl_renderer_settings_reset();
        gl_apply_shared_uniforms(0);
        table_->set_texture_window(0);
        table_->set_texture_filter(0);
        table_->set_dither(0);
        depth_state_reset();
    }

    // Applies settings changed by the test the way their entries push them into the programs.
    static void push_settings() { gl_apply_shared_uniforms(0); }

    static void put(int x, int y, uint16_t v) { table_->vram_transfer_in(x, y, 1, 1, &v); }
    static uint16_t get(int x, int y) {
        uint16_t v = 0;
        table_->vram_transfer_out(x, y, 1, 1, &v);
        return v;
    }
    // Paints a window rectangle (origin bottom-left) and marks the cached blend and stencil state
    // unknown, since the clears bypass it.
    static void paint(int x, int y, int w, int h, float r, float g, float b) {
        gl_bind_fb_redirect(GL_FRAMEBUFFER, 0);
        glf.Enable(GL_SCISSOR_TEST);
        glf.Scissor(x, y, w, h);
        glf.ClearColor(r, g, b, 1.0f);
        glf.Clear(GL_COLOR_BUFFER_BIT);
        glf.Disable(GL_SCISSOR_TEST);
        g_gl_ctx.cap_stencil = g_gl_ctx.cap_blend = 0xFF;
    }
    // The 8-bit colour of the scaled surface at output pixel (x, y), after the batches are drawn.
    static void surface_rgba(int x, int y, uint8_t out[4]) {
        gl_flush_batches(0x7F01);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
        glf.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    }

    static inline bool ready_ = false;
    static inline const GpuBackend* table_ = nullptr;
    static inline std::vector<uint16_t> vram_ = std::vector<uint16_t>(1024 * 512);
};
