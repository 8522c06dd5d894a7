// Projective draw of textured polygons: their recorded vertex projections go to the OpenGL
// renderer as clip-space triangles, inside a mod's projective render pass or, in native wide, for
// polygons whose screen positions were clamped or lie behind their projection's depth.
#include <cstdint>

#include "gpu/backend.h"
#include "gpu/enhancements.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/opengl/textured/gl_textured_projected.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/render_pass.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_packet.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/views/ws_view.h"

namespace {

bool gl_projective() { return gr_backend() == GR_BACKEND_OPENGL && gl_renderer_projective_supported() != 0; }

bool quiet_wanted() {
    return pgxp_projection_tracking() && gpu_ws_native_wide_projection_correction(nullptr) && ws_config().mode == 2 &&
           !gpu_ws_present_native_43() && ws_nw_configured_offset() > 0 && gl_projective();
}

// The 11-bit coordinate of a vertex half word.
int32_t coordinate(uint32_t half) { return int32_t(half << 21) >> 21; }

}  // namespace

extern "C" int native_wide_projective_draw(void) {
    const uint32_t address = ws_packet_address();
    if (address == 0xFFFFFFFFu) return 0;
    const bool loud = gpu_render_projective_enabled() && gl_projective();
    if (!loud && !quiet_wanted()) return 0;
    if (loud) gpu_mod_counter_add("vr.projective.packet", 1);
    const uint32_t* words = ws_packet_words();
    const uint32_t command = words[0];
    const bool gouraud = (command >> 24) & 0x10;
    const int count = (command >> 24) & 0x08 ? 4 : 3;
    const int stride = gouraud ? 3 : 2;
    // Vertex i's position word; its texcoord word follows, its colour word (Gouraud) precedes it.
    const auto position = [&](int i) { return 1 + stride * i; };
    if (uint32_t(position(count - 1) + 2) > ws_packet_word_count()) return 0;

    float projection[4][4];
    bool clamped_or_behind = false;
    for (int i = 0; i < count; i++) {
        const int p = position(i);
        if (!pgxp_load_projection(address + 4 * uint32_t(p), words[p], projection[i])) {
            static const char* const kMiss[3] = {"vr.projective.miss0", "vr.projective.miss1",
                                                 "vr.projective.miss2"};
            if (loud) gpu_mod_counter_add(kMiss[i < 2 ? i : 2], 1);
            return 0;
        }
        const int32_t x = coordinate(words[p] & 0x7FF), y = coordinate((words[p] >> 16) & 0x7FF);
        if (x == -1024 || x == 1023 || y == -1024 || y == 1023 || projection[i][2] < projection[i][3])
            clamped_or_behind = true;
    }
    if (!loud && !clamped_or_behind) return 0;

    const uint32_t first_texcoord = words[position(0) + 1];
    const uint32_t page = words[position(1) + 1] >> 16;
    gpu_apply_texpage_attribute(page);
    const int clut_x = int((first_texcoord >> 16) & 0x3F) * 16;
    const int clut_y = int((first_texcoord >> 22) & 0x1FF);
    const int raw = (command >> 24) & 1;
    const int blend = (command >> 25) & 1 ? int(g_gpu.semi_transparency) : -1;
    const int perspective = loud || gpu_texture_correction_enabled() ? 1 : 0;

    double vertices[4][kProjectedValues];
    for (int i = 0; i < count; i++) {
        const int p = position(i);
        const float* r = projection[i];
        const uint32_t colour = gouraud ? words[p - 1] : command;
        const uint32_t texcoord = words[p + 1];
        vertices[i][0] = double(g_gpu.draw_offset_x) * r[2] + r[0];
        vertices[i][1] = double(g_gpu.draw_offset_y) * r[2] + r[1];
        vertices[i][2] = r[2];
        vertices[i][3] = double(texcoord & 0xFF);
        vertices[i][4] = double((texcoord >> 8) & 0xFF);
        vertices[i][5] = double(colour & 0xFF) / 255.0;
        vertices[i][6] = double((colour >> 8) & 0xFF) / 255.0;
        vertices[i][7] = double((colour >> 16) & 0xFF) / 255.0;
    }
    gl_renderer_draw_projected_triangle(&vertices[0][0], int(page), clut_x, clut_y, raw, blend, perspective);
    if (count == 4)
        gl_renderer_draw_projected_triangle(&vertices[1][0], int(page), clut_x, clut_y, raw, blend, perspective);
    if (loud) gpu_mod_counter_add("vr.projective.draw", 1);
    return 1;
}
