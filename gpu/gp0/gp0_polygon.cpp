// Polygon commands 20h-3Fh: flat, shaded and textured triangles and quads.
#include <algorithm>
#include <cstdlib>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/diagnostics/gpu_history.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/enhancements.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/pgxp/pgxp.h"

namespace {

struct Polygon {
    uint32_t op;
    bool textured, shaded, quad, semi, raw;
    int stride;
    int count;
    int32_t x[4], y[4];
    int u[4], v[4];
    uint32_t color[4];
    uint16_t clut_x, clut_y, texpage;
};

int pos_index(const Polygon& p, int i) { return p.stride * i + 1; }

void decode_polygon(Polygon& p, uint32_t op) {
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    p.op = op;
    p.raw = op & 0x01;
    p.semi = op & 0x02;
    p.textured = op & 0x04;
    p.quad = op & 0x08;
    p.shaded = op & 0x10;
    p.stride = 1 + (p.textured ? 1 : 0) + (p.shaded ? 1 : 0);
    p.count = p.quad ? 4 : 3;
    for (int i = 0; i < p.count; i++) {
        parse_vertex(w[pos_index(p, i)], &p.x[i], &p.y[i]);
        p.color[i] = (p.shaded ? w[p.stride * i] : w[0]) & 0xFFFFFF;
        uint32_t tex = p.textured ? w[pos_index(p, i) + 1] : 0;
        p.u[i] = static_cast<int>(tex & 0xFF);
        p.v[i] = static_cast<int>((tex >> 8) & 0xFF);
    }
    if (p.textured) {
        uint32_t tex0 = w[pos_index(p, 0) + 1], tex1 = w[pos_index(p, 1) + 1];
        p.clut_x = static_cast<uint16_t>(((tex0 >> 16) & 0x3F) * 16);
        p.clut_y = static_cast<uint16_t>((tex0 >> 22) & 0x1FF);
        p.texpage = static_cast<uint16_t>((tex1 >> 16) & 0x1FF);
    }
}

void add_offset(Polygon& p) {
    for (int i = 0; i < p.count; i++) {
        p.x[i] += g_gpu.draw_offset_x;
        p.y[i] += g_gpu.draw_offset_y;
    }
}

void set_color_modulation(const Polygon& p) {
    uint32_t c = g_gpu.gp0_cmd_buf[0];
    gr_set_color_modulation(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                            static_cast<int>((c >> 16) & 0xFF), p.raw ? 1 : 0);
}

void set_semi(const Polygon& p) { gr_set_semi_transparency(p.semi ? 1 : 0, static_cast<int>(g_gpu.semi_transparency)); }

// One triangle of vertices a, b, c, with its precise-geometry and perspective preparation.
void draw_triangle(const Polygon& p, int a, int b, int c) {
    int32_t tx[3] = {p.x[a], p.x[b], p.x[c]}, ty[3] = {p.y[a], p.y[b], p.y[c]};
    int ia = pos_index(p, a), ib = pos_index(p, b), ic = pos_index(p, c);
    prepare_precise_triangle(ia, ib, ic, tx, ty);
    if (p.textured) prepare_texture_triangle(ia, ib, ic);
    if (p.textured && p.shaded) {
        gr_draw_shaded_textured_triangle(p.x[a], p.y[a], p.u[a], p.v[a], p.color[a], p.x[b], p.y[b], p.u[b], p.v[b],
                                         p.color[b], p.x[c], p.y[c], p.u[c], p.v[c], p.color[c], p.clut_x, p.clut_y,
                                         p.texpage, p.raw ? 1 : 0);
    } else if (p.textured) {
        gr_draw_textured_triangle(p.x[a], p.y[a], p.u[a], p.v[a], p.x[b], p.y[b], p.u[b], p.v[b], p.x[c], p.y[c],
                                  p.u[c], p.v[c], p.clut_x, p.clut_y, p.texpage);
    } else if (p.shaded) {
        gr_draw_gouraud_triangle(p.x[a], p.y[a], p.color[a], p.x[b], p.y[b], p.color[b], p.x[c], p.y[c], p.color[c]);
    } else {
        gr_draw_flat_triangle(p.x[a], p.y[a], p.x[b], p.y[b], p.x[c], p.y[c], gpu_color15(p.color[0]));
    }
}

// A shaded textured triangle with a mod texture bank: only the OpenGL renderer can draw it.
void draw_banked_triangle(const Polygon& p, uint32_t bank) {
    if (gr_backend() != GR_BACKEND_OPENGL || !gl_renderer_select_texture_bank(bank)) return;
    set_semi(p);
    prepare_precise_triangle(1, 4, 7, p.x, p.y);
    prepare_texture_triangle(1, 4, 7);
    float positions[6], weights[3];
    if (gpu_mod_texture_precision(g_gpu.gp0_cmd_source_addr, weights, positions)) {
        int32_t fixed[6];
        for (int i = 0; i < 6; i++) {
            float offset = static_cast<float>((i & 1) ? g_gpu.draw_offset_y : g_gpu.draw_offset_x);
            fixed[i] = static_cast<int32_t>((positions[i] + offset) * 65536.0f);
        }
        gr_set_precise_triangle(1, fixed[0], fixed[1], fixed[2], fixed[3], fixed[4], fixed[5]);
        gr_set_perspective_triangle(1, weights[0], weights[1], weights[2]);
    }
    gr_draw_shaded_textured_triangle(p.x[0], p.y[0], p.u[0], p.v[0], p.color[0], p.x[1], p.y[1], p.u[1], p.v[1],
                                     p.color[1], p.x[2], p.y[2], p.u[2], p.v[2], p.color[2], p.clut_x, p.clut_y,
                                     p.texpage, p.raw ? 1 : 0);
    gl_renderer_select_texture_bank(0);
}

// The quad's two halves; a rejected half is not drawn.
void draw_halves(const Polygon& p, bool first_rejected, bool second_rejected) {
    if (!first_rejected) draw_triangle(p, 0, 1, 2);
    if (!second_rejected) draw_triangle(p, 2, 1, 3);
}

// x0 = x2, x1 = x3, y0 = y1, y2 = y3: the vertex order of an upright rectangle.
bool rect_form(const Polygon& p) { return p.x[0] == p.x[2] && p.x[1] == p.x[3] && p.y[0] == p.y[1] && p.y[2] == p.y[3]; }

int32_t display_height_or_240(void) {
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    return info.height ? static_cast<int32_t>(info.height) : 240;
}

// Fills the native-wide margins beside a quad; draw is given each fill in coordinates before the offset.
template <typename Draw>
void reveal_edge_fills(const Polygon& p, int mask, Draw draw) {
    int32_t margin = gpu_ws()->draw_area_wide_x_margin();
    int32_t width = gpu_viewport_width();
    if (margin <= 0 || width <= 0 || !gpu_ws()->axis_aligned_quad(p.x, p.y)) return;
    int32_t min_x = *std::min_element(p.x, p.x + 4), max_x = *std::max_element(p.x, p.x + 4);
    int32_t min_y = *std::min_element(p.y, p.y + 4), max_y = *std::max_element(p.y, p.y + 4);
    bool covers_screen = min_y < 1 && max_y >= display_height_or_240() && max_x >= width;
    if (min_x < 1 && !covers_screen && (mask & 1) && -margin < min_x)
        draw(-margin, min_y, margin + min_x, max_y - min_y);
    if (mask != 1 && width <= max_x && max_x < width + margin) draw(max_x, min_y, width + margin - max_x, max_y - min_y);
}

template <typename Draw>
void screen_mask_fills(const Polygon& p, Draw draw) {
    int32_t margin = gpu_ws()->draw_area_wide_x_margin();
    int32_t width = gpu_viewport_width();
    if (margin <= 0 || width <= 0 || !gpu_ws()->axis_aligned_quad(p.x, p.y)) return;
    int32_t top = std::min(p.y[0], p.y[2]), bottom = std::max(p.y[0], p.y[2]);
    if (top > 0 || bottom < display_height_or_240()) return;
    if (p.x[0] < 1 && -margin < p.x[0]) draw(-margin, top, p.x[0] + margin, bottom - top);
    if (p.x[1] >= width && p.x[1] < width + margin) draw(p.x[1], top, width + margin - p.x[1], bottom - top);
}

void flat_fill(const Polygon& p, int32_t x, int32_t y, int32_t w, int32_t h) {
    set_semi(p);
    gr_draw_flat_rect(x + g_gpu.draw_offset_x, y + g_gpu.draw_offset_y, w, h, gpu_color15(p.color[0]));
}

// A full-height black divider at the display centre: drawn outside the widescreen target.
bool centre_bar(const Polygon& p) {
    int32_t vx = 0, vw = 0;
    if (!rect_form(p) || p.semi || p.color[0] != 0 || !gpu_ws_native_wide_active() ||
        !gpu_ws()->local_viewport_layout(&vx, &vw, nullptr, nullptr))
        return false;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    int32_t centre = static_cast<int32_t>(info.x + info.width / 2);
    if (!(p.x[0] + g_gpu.draw_offset_x >= centre - 1 && centre + 1 >= p.x[1] + g_gpu.draw_offset_x && p.y[0] <= 0 &&
          p.x[0] < p.x[1] && p.y[2] >= static_cast<int32_t>(info.height)))
        return false;
    gr_wide_disable_target();
    gr_set_semi_transparency(0, static_cast<int>(g_gpu.semi_transparency));
    gr_draw_flat_rect(p.x[0] + g_gpu.draw_offset_x, p.y[0] + g_gpu.draw_offset_y, p.x[1] - p.x[0], p.y[2] - p.y[0],
                      gpu_color15(p.color[0]));
    gpu_ws()->nw_sync_target();
    return true;
}

void flat_quad(Polygon& p) {
    if (centre_bar(p)) return;
    bool first_rejected = gpu_triangle_rejected(p.x, p.y, 0, 2), second_rejected = gpu_triangle_rejected(p.x, p.y, 2, 3);
    if (first_rejected && second_rejected) return;
    bool radial = gpu_ws()->nw_radial_mask_transform(p.x, p.y) != 0;
    bool screen_mask = gpu_ws_native_wide_active() && g_gpu.gp0_cmd_source_addr != 0xFFFFFFFFu &&
                       gpu_ws()->hud_anchor_lookup_result_ex(WS_TAGS_SCREEN_MASK, g_gpu.gp0_cmd_source_addr, 5,
                                                             static_cast<uint32_t>(gpu_frame_count()), nullptr,
                                                             nullptr) == 1;
    int edges = 0;
    auto fill = [&](int32_t x, int32_t y, int32_t w, int32_t h) { flat_fill(p, x, y, w, h); };
    if (!radial && !screen_mask) {
        edges = gpu_ws()->nw_reveal_edges(5);
        if (edges)
            reveal_edge_fills(p, edges, fill);
        else
            gpu_ws()->auto_ui_transform_quad(p.x, p.y);
    }
    if (screen_mask) screen_mask_fills(p, fill);
    gpu_ws()->screen_transform_quad(p.x);
    if (rect_form(p) && p.x[0] < 1 && p.y[0] < 1 && p.x[0] < p.x[1] && p.y[0] < p.y[2] &&
        p.x[1] >= gpu_ws()->disp_w() && p.y[2] >= display_height_or_240()) {
        int32_t x = p.x[0], width = p.x[1] - p.x[0], height = p.y[2] - p.y[0];
        gpu_ws()->expand_fullscreen_rect(&x, p.y[0], &width, height);
        set_semi(p);
        gr_draw_flat_rect(x + g_gpu.draw_offset_x, p.y[0] + g_gpu.draw_offset_y, width, height, gpu_color15(p.color[0]));
        return;
    }
    if (!radial && !screen_mask && edges == 0) {
        gpu_ws()->nw_backdrop_stretch_quad(p.x, p.y);
        gpu_ws()->nw_hud_shift_vertices(p.x, 4);
    }
    add_offset(p);
    if (draw_area_out_bbox(p.x, p.y, 4)) return;
    set_semi(p);
    if (p.semi && gpu_ws()->axis_aligned_quad(p.x, p.y)) {
        int32_t min_x = *std::min_element(p.x, p.x + 4), max_x = *std::max_element(p.x, p.x + 4);
        int32_t min_y = *std::min_element(p.y, p.y + 4), max_y = *std::max_element(p.y, p.y + 4);
        if (max_x > min_x && max_y > min_y) {
            gr_draw_flat_rect(min_x, min_y, max_x - min_x, max_y - min_y, gpu_color15(p.color[0]));
            return;
        }
    }
    draw_halves(p, first_rejected, second_rejected);
}

// Rescales x about an anchor by the widescreen ratio p/q, with truncating division.
int32_t rescale_about(int32_t x, int32_t anchor, int32_t p, int32_t q) {
    int32_t t = q * (x - anchor) + p / (x < anchor ? -2 : 2);
    int32_t d = p == 0 ? 0 : (p == -1 ? -t : t / p);
    return anchor + d;
}

// With precise geometry or texture correction, how many corners of a quad drawn as a sprite have
// a precise position apart from their integer one: all four draw it as its two triangles, where
// the precise positions apply; the count is noted for diagnostics.
int precise_corners(const Polygon& p) {
    const uint32_t packet = g_gpu.gp0_cmd_source_addr;
    if (packet == 0xFFFFFFFFu || (gte_geometry_correction_enabled() == 0 && gpu_texture_correction_enabled() == 0))
        return 0;
    int precise = 0;
    for (int k = 0; k < 4; ++k) {
        const int index = pos_index(p, k);
        const uint32_t word = g_gpu.gp0_cmd_buf[index];
        int32_t x = 0, y = 0;
        parse_vertex(word, &x, &y);
        precise += pgxp_probe_precise_vertex(packet + 4u * uint32_t(index), word, x, y) == 2 ? 1 : 0;
    }
    if (precise == 4) {
        pgxp_note_rect_bypass(1);
    } else if (precise > 0) {
        pgxp_note_rect_bypass(0);
    }
    return precise;
}

void textured_quad(Polygon& p, bool first_rejected, bool second_rejected) {
    int32_t anchor = 0;
    if (gpu_ws()->tagged_anchor(p.x, &anchor)) {
        int32_t ratio_p = 1, ratio_q = 1;
        gpu_ws()->ratio(&ratio_p, &ratio_q);
        for (int i = 0; i < 4; i++) p.x[i] = rescale_about(p.x[i], anchor, ratio_p, ratio_q);
    }
    int edges = gpu_ws()->nw_reveal_edges(9);
    if (edges) {
        reveal_edge_fills(p, edges, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
            set_color_modulation(p);
            set_semi(p);
            gr_draw_textured_rect_scaled(x + g_gpu.draw_offset_x, y + g_gpu.draw_offset_y, w, h, p.u[0], p.v[0], p.u[0],
                                         p.v[0], p.clut_x, p.clut_y, p.texpage);
        });
    } else {
        gpu_ws()->auto_ui_transform_quad(p.x, p.y);
        gpu_ws()->nw_backdrop_stretch_quad(p.x, p.y);
        gpu_ws()->nw_hud_shift_vertices(p.x, 4);
    }
    add_offset(p);
    if (draw_area_out_bbox(p.x, p.y, 4)) return;
    set_color_modulation(p);
    set_semi(p);
    bool sprite = p.y[0] == p.y[1] && p.y[2] == p.y[3] && p.x[0] == p.x[2] && p.x[1] == p.x[3] && p.u[0] == p.u[2] &&
                  p.u[1] == p.u[3] && p.v[0] == p.v[1] && p.v[2] == p.v[3];
    if (sprite && precise_corners(p) == 4) sprite = false;
    if (sprite && p.x[1] != p.x[0] && p.y[2] != p.y[0]) {
        int32_t width = std::abs(p.x[1] - p.x[0]), height = std::abs(p.y[2] - p.y[0]);
        int32_t left = std::min(p.x[0], p.x[1]), top = std::min(p.y[0], p.y[2]);
        int u_start = p.x[0] < p.x[1] ? p.u[0] : p.u[1], u_end = p.x[0] < p.x[1] ? p.u[1] : p.u[0];
        int v_start = p.y[0] < p.y[2] ? p.v[0] : p.v[2], v_end = p.y[0] < p.y[2] ? p.v[2] : p.v[0];
        if (u_end - u_start == width && v_end - v_start == height)
            gr_draw_textured_rect(left, top, width, height, u_start, v_start, p.clut_x, p.clut_y, p.texpage);
        else
            gr_draw_textured_rect_scaled(left, top, width, height, u_start, v_start, u_end, v_end, p.clut_x, p.clut_y,
                                         p.texpage);
        return;
    }
    draw_halves(p, first_rejected, second_rejected);
}

}  // namespace

void gp0_polygon(uint32_t op) {
    Polygon p;
    if ((op & 0x04) && gpu_ws()->native_wide_projective_draw()) return;
    decode_polygon(p, op);
    if (p.textured) gpu_apply_texpage_attribute(g_gpu.gp0_cmd_buf[pos_index(p, 1) + 1] >> 16);
    if (p.quad && !p.textured && !p.shaded) {
        flat_quad(p);
        return;
    }
    bool first_rejected = gpu_triangle_rejected(p.x, p.y, 0, 2) != 0;
    bool second_rejected = p.quad ? gpu_triangle_rejected(p.x, p.y, 2, 3) != 0 : true;
    if (first_rejected && second_rejected) return;
    if (p.quad && p.textured && !p.shaded) {
        textured_quad(p, first_rejected, second_rejected);
        return;
    }
    if (!p.quad) {
        gpu_ws()->auto_ui_transform_part(p.x, p.y, 3);
        gpu_ws()->nw_hud_shift_vertices(p.x, 3);
    } else if (p.textured) {
        gpu_ws()->screen_transform_quad(p.x);
        gpu_ws()->auto_ui_transform_quad(p.x, p.y);
        gpu_ws()->nw_hud_shift_vertices(p.x, 4);
    } else if (!gpu_ws()->nw_radial_mask_transform(p.x, p.y)) {
        gpu_ws()->screen_transform_quad(p.x);
        gpu_ws()->auto_ui_transform_quad(p.x, p.y);
        gpu_ws()->nw_backdrop_stretch_quad(p.x, p.y);
        gpu_ws()->nw_hud_shift_vertices(p.x, 4);
    }
    add_offset(p);
    if (draw_area_out_bbox(p.x, p.y, p.count)) return;
    if (p.quad && p.shaded && !p.textured) gpu_shaded_quad_capture_note(p.x, p.y, p.color);
    if (!p.quad && p.textured && p.shaded) {
        uint32_t bank = gpu_mod_texture_bank(g_gpu.gp0_cmd_source_addr, g_gpu.gp0_cmd_buf, 9);
        if (bank != 0) {
            draw_banked_triangle(p, bank);
            return;
        }
    }
    if (p.textured && !p.shaded) set_color_modulation(p);
    set_semi(p);
    if (p.quad)
        draw_halves(p, first_rejected, second_rejected);
    else
        draw_triangle(p, 0, 1, 2);
}
