// Render passes of a mod over the OpenGL renderer: a session on black VRAM with the GPU's memory
// hooks and runtime hooks in, and a guest CPU for the passes' draw callbacks.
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
    // The renderer at scale 1 on black VRAM as the core's back end, no pass in progress, and the
    // guest CPU installed; a fatal failure when the renderer could not start.
    void open_render_passes() {
        ASSERT_TRUE(start_on_black_vram(1)) << session_->error();
        previous_backend_ = gr_backend();
        gr_set_backend(GR_BACKEND_OPENGL);
        gpu_install_memory_hooks();
        gpu_register_runtime_hooks();
        render_pass_reset_session();
        testsupport::install_guest_cpu(cpu_);
    }
    // No pass in progress, the earlier back end and the renderer ended.
    void close_render_passes() {
        render_pass_reset_session();
        gr_set_backend(previous_backend_);
        stop_renderer();
    }

    CPUState cpu_{};
    int previous_backend_ = 0;
};
