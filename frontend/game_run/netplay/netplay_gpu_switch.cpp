// The netplay software-GPU switch: the software rasteriser becomes the authority for VRAM, with
// OpenGL presenting at the render scale (dual raster) or the SDL software present.
#include "frontend/game_run/netplay/netplay_gpu_switch.h"

#include <cstdio>

#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/presentation_state.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vulkan/vk_services.h"

namespace {

int clamped_scale(int scale) { return scale < 1 ? 1 : scale > 32 ? 32 : scale; }

void enter_dual_raster(PresentationState& p) {
    gr_set_backend(GR_BACKEND_OPENGL);
    gl_renderer_set_cpu_auth_dual(1);
    gr_set_scale(clamped_scale(p.render_scale));
}

}  // namespace

extern "C" int netplay_gl_dual_quality(void) {
    const PresentationState& p = presentation_state();
    return p.dual_raster && p.opengl_ready && !p.cpu_present && gl_renderer_cpu_auth_dual() ? 1 : 0;
}

extern "C" void psx_frontend_netplay_force_sw_gpu(void) {
    PresentationState& p = presentation_state();
    sw_set_faithful_authority(1);
    if (p.netplay_forced) {
        if (netplay_gl_dual_quality()) {
            enter_dual_raster(p);
            p.software_authority = 1;
            return;
        }
        const bool sdl_ready = frame_sdl_renderer() != nullptr && frame_sdl_texture() != nullptr &&
                               frame_pixel_buffer() != nullptr;
        if ((p.opengl_ready && p.cpu_present) || (!p.opengl_ready && !p.vulkan_ready && sdl_ready)) {
            gr_set_scale(1);
            p.software_authority = 1;
            return;
        }
    }
    if (p.opengl_ready && gr_backend() == GR_BACKEND_OPENGL && !gl_renderer_cpu_auth_dual()) gl_renderer_sync_cpu();
    if (p.vulkan_ready) {
        vk_renderer_sync_cpu();
        vk_renderer_shutdown();
        p.vulkan_ready = 0;
        p.dual_raster = 0;
    }
    if (p.opengl_ready) {
        enter_dual_raster(p);
        p.cpu_present = 0;
        p.dual_raster = 1;
        p.software_authority = 1;
        gl_renderer_restage_vram_after_savestate();
        gl_renderer_invalidate_present();
        p.netplay_forced = 1;
        latency_ring_set_backend("opengl");
        std::fprintf(stderr, "psxzorv: netplay dual-raster (SW@1x CPU-auth + OpenGL@%dx present; no FBO readback)\n",
                     clamped_scale(p.render_scale));
    } else {
        p.cpu_present = 1;
        gl_renderer_set_cpu_auth_dual(0);
        gr_set_backend(GR_BACKEND_SOFTWARE);
        gr_set_scale(1);
        p.software_authority = 1;
        p.dual_raster = 0;
        if (ensure_sw_sdl_present() != 0) {
            p.netplay_forced = 0;
            std::fprintf(stderr, "psxzorv: netplay SW GPU forced but present path failed (expect black/empty window "
                                 "\u2014 will retry)\n");
        } else {
            p.netplay_forced = 1;
            latency_ring_set_backend("software");
            std::fprintf(stderr, "psxzorv: netplay software GPU (CPU-authoritative VRAM; sim scale 1)\n");
        }
    }
    std::fflush(stderr);
}
