// Precise and perspective triangle preparation: the one-shot renderer state (sub-pixel vertices,
// depth, perspective weights) for the next triangle, from precise geometry.
#include <algorithm>
#include <cstdint>

#include "gpu/backend.h"
#include "gpu/enhancements.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/gte/gte_fg_source.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "gpu/opengl/gl_diagnostics.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_packet.h"

namespace {

const uint32_t kNoPacket = 0xFFFFFFFFu;

// The source table could not be allocated while generation was on: not retried until it goes off.
bool s_fg_source_refused = false;

uint32_t word_key(int index) {
    const uint32_t packet = g_gpu.gp0_cmd_source_addr;
    return packet == kNoPacket ? kNoPacket : packet + 4u * static_cast<uint32_t>(index);
}

// The wide-triangle note of the OpenGL renderer: a native-wide triangle too large for the console.
void note_wide_recovery(const int* index) {
    bool wide = false;
    if (gpu_native_wide_correction_on() && gpu_ws_native_wide_active()) {
        int32_t x[3], y[3];
        for (int i = 0; i < 3; i++) parse_vertex(g_gpu.gp0_cmd_buf[index[i]], &x[i], &y[i]);
        const int32_t x_extent = *std::max_element(x, x + 3) - *std::min_element(x, x + 3);
        const int32_t y_extent = *std::max_element(y, y + 3) - *std::min_element(y, y + 3);
        wide = x_extent >= 1024 || y_extent > 511;
    }
    gl_renderer_note_wide_triangle_recovery(wide ? 1 : 0);
}

// The console clipped x to -1024 or 1023; the stored word still knows where the vertex was.
bool recover_clipped_x(uint32_t key, uint32_t word, int32_t x, int32_t y, int32_t* precise_x) {
    if (x != -1024 && x != 1023) return false;
    int32_t lx = 0, ly = 0;
    uint32_t lz = 0;
    if (!gte_precision_load_word(key, word, &lx, &ly, &lz) || lz == 0) return false;
    if ((ly >> 16) != y) return false;
    if (lx <= -0x10000000 || lx >= 0x0FFFFFFF) return false;
    if (x == -1024 ? lx >= -0x4000000 : lx <= 0x3FFFFFF) return false;
    *precise_x = lx;
    return true;
}

// Hands the renderer the projection source of each vertex (frame generation).
void note_fg_sources(const int* index, const int32_t* x, const int32_t* y) {
    int count[3];
    GteFgSource found[3][2] = {};
    for (int i = 0; i < 3; i++) count[i] = gte_fg_source_lookup(int32_t(g_gpu.gp0_cmd_buf[index[i]]), found[i]);
    uint32_t key[3] = {};
    float fx[3], fy[3];
    int32_t view[9] = {}, distance[3] = {};
    for (int i = 0; i < 3; i++) {
        fx[i] = float(x[i]);
        fy[i] = float(y[i]);
        const GteFgSource* s = gte_fg_source_choose(i, count, found);
        if (s == nullptr) continue;
        key[i] = s->hash;
        view[3 * i] = s->cx;
        view[3 * i + 1] = s->cy;
        view[3 * i + 2] = s->cz;
        distance[i] = int32_t(s->h);
    }
    gl_renderer_fg_source(key, fx, fy, view, distance);
}

float vertex_depth(uint32_t key, uint32_t word, uint32_t z) {
    float depth = static_cast<float>(z);
    if (z == 0xFFFF) {
        const float unclamped = pgxp_get_unclamped_depth(key, word);
        if (unclamped > 0.0f) depth = unclamped;
    }
    return depth;
}

}  // namespace

void prepare_precise_triangle(int i0, int i1, int i2, const int32_t* x, const int32_t* y) {
    const int index[3] = {i0, i1, i2};
    if (gr_backend() == GR_BACKEND_OPENGL) {
        note_wide_recovery(index);
        const int fg = gl_renderer_frame_generation();
        if (!fg) s_fg_source_refused = false;
        if (fg != gte_fg_source_enabled() && !s_fg_source_refused) {
            gte_fg_source_set(fg);
            s_fg_source_refused = fg && !gte_fg_source_enabled();
        }
        if (gte_fg_source_enabled()) note_fg_sources(index, x, y);
    }
    const bool depth_wanted = gl_renderer_pgxp_render_wanted() != 0;
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    if (depth_wanted) gr_set_depth_triangle(0, 0.0f, 0.0f, 0.0f);

    const bool geometry = gte_geometry_correction_enabled() != 0;
    const bool native_wide = gpu_native_wide_correction_on();
    int32_t px[3] = {}, py[3] = {};
    float depth[3] = {};
    int precise_count = 0;
    if (native_wide || geometry) {
        const bool recover = native_wide && gpu_ws_native_wide_active() && gpu_ws()->nw_configured_offset() > 0 &&
                             g_gpu.gp0_cmd_source_addr != kNoPacket;
        PgxpTriangleVertexDetail detail[3] = {};
        for (int i = 0; i < 3; i++) {
            const uint32_t key = word_key(index[i]);
            const uint32_t word = g_gpu.gp0_cmd_buf[index[i]];
            int32_t dx = 0, dy = 0;
            parse_vertex(word, &dx, &dy);
            px[i] = static_cast<int32_t>(static_cast<uint32_t>(dx) << 16);
            py[i] = static_cast<int32_t>(static_cast<uint32_t>(dy) << 16);
            uint32_t z = 0;
            bool precise = geometry && pgxp_get_precise_vertex(key, word, dx, dy, &px[i], &py[i], &z) != 0;
            depth[i] = vertex_depth(key, word, z);
            if (recover && recover_clipped_x(key, word, dx, dy, &px[i])) {
                gpu_native_wide_correction_count_hit();
                precise = true;
            }
            // Transforms and the draw offset moved the integer vertex; the precise one moves with it.
            px[i] += (x[i] - dx) * 65536;
            py[i] += (y[i] - dy) * 65536;
            if (precise) precise_count++;
            detail[i] = {precise ? 1 : 0, index[i], dx, dy, word, px[i], py[i], z};
        }
        if (geometry) {
            pgxp_note_triangle(precise_count);
            pgxp_note_triangle_detail(static_cast<uint32_t>(gpu_frame_count()), g_gpu.gp0_cmd_source_addr,
                                      g_gpu.gp0_cmd_buf[0] >> 24, detail);
        }
    }
    const bool depth_usable = depth_wanted && depth[0] != 0.0f && depth[1] != 0.0f && depth[2] != 0.0f;
    if (precise_count > 0 || depth_usable) {
        gr_set_precise_triangle(1, px[0], py[0], px[1], py[1], px[2], py[2]);
        if (depth_usable) gr_set_depth_triangle(1, depth[0], depth[1], depth[2]);
    } else {
        gr_set_precise_triangle(0, 0, 0, 0, 0, 0, 0);
    }
}

void prepare_texture_triangle(int i0, int i1, int i2) {
    gr_set_perspective_triangle(0, 0.0f, 0.0f, 0.0f);
    gpu_texture_correction_count(GPU_TEX_CALLS);
    if (!gpu_texture_correction_enabled()) {
        gpu_texture_correction_count(GPU_TEX_SKIP_OFF);
        return;
    }
    const uint32_t packet = g_gpu.gp0_cmd_source_addr;
    if (packet == kNoPacket) {
        gpu_texture_correction_count(GPU_TEX_SKIP_NO_PACKET);
        return;
    }
    const int index[3] = {i0, i1, i2};
    float inverse[3];
    float largest = 0.0f;
    for (int i = 0; i < 3; i++) {
        const uint32_t key = psx_gpu_packet_key(packet + 4u * static_cast<uint32_t>(index[i]));
        const uint32_t word = g_gpu.gp0_cmd_buf[index[i]];
        int32_t lx = 0, ly = 0;
        uint32_t z = 0;
        if (!gte_precision_load_word(key, word, &lx, &ly, &z) || z == 0) {
            gpu_texture_correction_count(GPU_TEX_SKIP_NO_PRECISE);
            return;
        }
        inverse[i] = 1.0f / vertex_depth(key, word, z);
        largest = std::max(largest, inverse[i]);
    }
    if (largest > 0.0f) {
        // The nearest vertex gets weight 1.
        gr_set_perspective_triangle(1, inverse[0] / largest, inverse[1] / largest, inverse[2] / largest);
        gpu_texture_correction_count(GPU_TEX_WEIGHTED);
    }
}
