// A product build for the render-pass tests: the plugin "test.render-pass" runs, at each entry of
// the camera program's draw routine, the guest frame's render passes over that routine with the
// camera moved to PSXZORV_TEST_PASS_CAMERA_X, with frame interpolation taking its pictures from the
// passes. PSXZORV_TEST_CAMERA_SPAN names the routine's span
// ("start:end" in hex) and PSXZORV_TEST_PASS_FAULT makes every second pass read the CD-ROM drive.
// With PSXZORV_TEST_EYE_OFFSET the plugin draws a stereo pair each frame instead, the right eye's
// camera that many pixels to the right, presented side by side; with PSXZORV_TEST_LOCAL_LAYOUT
// ("pair", "triple" or "grid") as well, it draws that local layout, view n's camera n offsets to the
// right, presented in the layout.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frame_loop/mod_presentation.h"
#include "gpu/widescreen/views/ws_render_pass.h"
#include "gpu/widescreen/views/ws_stereo_pairs.h"
#include "guest.h"
#include "mods/runtime/plugin_registry.h"
#include "video/camera.h"

namespace {

uint32_t g_start = 0, g_end = 0, g_camera_x = 0, g_eye_offset = 0;
int g_fault = 0, g_inside = 0, g_stereo = 0;
int (*g_views)(CPUState*, const RenderPassRequest*, RenderPassCallback, void*) = psx_mod_render_stereo;
uint32_t g_passes = 0;

int draw_other_view(CPUState* cpu, void*, uint32_t) {
    cpu->write_word(CAMERA_X_ADDR, g_camera_x);
    if (g_fault && ++g_passes % 2 == 0) cpu->read_byte(0x1F801800);
    cpu->r[31] = g_end;  // the routine returns to the end of its span
    return psx_mod_run_guest_span(cpu, g_start, g_end);
}

// Eye n sees the camera moved by n eye offsets.
int draw_eye(CPUState* cpu, void*, uint32_t eye) {
    cpu->write_word(CAMERA_X_ADDR, CAMERA_X + eye * g_eye_offset);
    cpu->r[31] = g_end;
    return psx_mod_run_guest_span(cpu, g_start, g_end);
}

void on_draw(CPUState* cpu, uint32_t) {
    if (g_inside) return;  // the span enters the routine again
    g_inside = 1;
    if (g_stereo) {
        const RenderPassRequest request{16, 1, 0, uint16_t(cpu->r[4]), 320, 240};
        g_views(cpu, &request, draw_eye, nullptr);
    } else {
        const RenderPassFrameRequest request{20, 1, 0, 0, uint16_t(cpu->r[4]), 320, 240};
        psx_mod_render_pass_frame(cpu, &request, draw_other_view, nullptr);
    }
    g_inside = 0;
}

void activate() {
    const char* span = std::getenv("PSXZORV_TEST_CAMERA_SPAN");
    if (span == nullptr || std::sscanf(span, "%x:%x", &g_start, &g_end) != 2) return;
    if (const char* offset = std::getenv("PSXZORV_TEST_EYE_OFFSET")) {
        // A stereo pair each frame, shown side by side.
        g_stereo = 1;
        g_eye_offset = uint32_t(std::strtoul(offset, nullptr, 10));
        psx_mod_register_function_entry_plugin("test.render-pass", g_start, on_draw);
        const char* layout = std::getenv("PSXZORV_TEST_LOCAL_LAYOUT");
        if (layout == nullptr) {
            psx_mod_set_stereo_presentation(1);
        } else if (std::strcmp(layout, "pair") == 0) {
            g_views = psx_mod_render_local_pair;
            psx_mod_set_local_pair_presentation(1);
        } else if (std::strcmp(layout, "triple") == 0) {
            g_views = psx_mod_render_local_triple;
            psx_mod_set_local_triple_presentation(1);
        } else if (std::strcmp(layout, "grid") == 0) {
            g_views = psx_mod_render_local_grid;
            psx_mod_set_local_grid_presentation(1);
        }
        return;
    }
    const char* camera = std::getenv("PSXZORV_TEST_PASS_CAMERA_X");
    if (camera == nullptr) return;
    g_camera_x = uint32_t(std::strtoul(camera, nullptr, 10));
    g_fault = std::getenv("PSXZORV_TEST_PASS_FAULT") != nullptr;
    psx_mod_register_function_entry_plugin("test.render-pass", g_start, on_draw);
    // In-between pictures from render passes, made before the flip they predict is shown.
    psx_mod_set_frame_interpolation_source(1);
    psx_mod_set_frame_interpolation_blend(2);
    psx_mod_set_frame_interpolation(60);
    psx_mod_set_render_pass_flip(1);
}

const int g_registered = psx_mod_register_activation_plugin("test.render-pass", activate);

}  // namespace
