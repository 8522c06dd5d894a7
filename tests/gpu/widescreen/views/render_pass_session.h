// Render passes on the suite's OpenGL session: the renderer on black VRAM behind the OpenGL table,
// the GPU's memory and runtime hooks in, the render passes afresh and a guest CPU installed; the
// back end put back and the renderer ended after each test.
#pragma once

#include <gtest/gtest.h>

#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/memory_hooks.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "runtime/cpu_state.h"
#include "support/machine/guest_machine.h"
#include "tests/gpu/opengl/gl_session.h"

class RenderPassSessionTest : public GlSessionTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        previous_backend_ = gr_backend();
        gr_set_backend(GR_BACKEND_OPENGL);
        gpu_install_memory_hooks();
        gpu_register_runtime_hooks();
        render_pass_reset_session();
        testsupport::install_guest_cpu(cpu_);
    }
    void TearDown() override {
        render_pass_reset_session();
        gr_set_backend(previous_backend_);
        stop_renderer();
    }
    CPUState cpu_{};
    int previous_backend_ = 0;
};
