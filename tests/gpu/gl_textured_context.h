// The OpenGL renderer for the textured-path tests: a hidden window on SDL's offscreen video driver
// (Mesa through EGL, no display needed) and the renderer made on it at a chosen internal scale.
#pragma once

// Makes the renderer; false (with SDL's or the renderer's reason in *why) when this machine has no
// OpenGL 3.3 context. The caller then skips.
bool gl_textured_context_start(int scale, const char** why);
// Ends the renderer and the window, and gives the video subsystem back.
void gl_textured_context_stop(void);

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/opengl/gl_textured_batch.h"
#include "gpu/opengl/gl_textured_depth.h"

// Tests on that renderer at scale `Scale`, with the GL side authoritative (dual mode off): VRAM
// cleared, settings at their defaults and the drawing state neutral before every test.
template <int Scale>
class GlTexturedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ready_ = gl_textured_context_start(Scale, &why_); }
    static void TearDownTestSuite() {
        gl_textured_context_stop();
        ready_ = false;
    }

    void SetUp() override {
        if (!ready_) GTEST_SKIP() << why_;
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
    // The 8-bit colour of the scaled surface at output pixel (x, y), after the batches are drawn.
    static void surface_rgba(int x, int y, uint8_t out[4]) {
        gl_flush_batches(0x7F01);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, g_gl.hr_fbo);
        glf.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
        gl_bind_fb_redirect(GL_READ_FRAMEBUFFER, 0);
    }

    static inline bool ready_ = false;
    static inline const char* why_ = "";
    static inline const GpuBackend* table_ = nullptr;
    static inline std::vector<uint16_t> vram_ = std::vector<uint16_t>(1024 * 512);
};
