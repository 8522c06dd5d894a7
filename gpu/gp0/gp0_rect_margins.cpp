// Native-wide margin copies of textured rectangles: repeat-rect tiles and feedback spans.
#include "gpu/gp0/gp0_rect_margins.h"

#include <algorithm>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"

namespace {

constexpr int kMaxCopies = 128;

// The columns [left, right) beside the display span that copies may fill.
struct Margin {
    int32_t left, right;
};

// Calls piece(x, width, texel offset) for every part of the copies k != 0 at r.x + k * step that
// lies in a margin; returns the number of parts, or one past the cap once there are more.
template <typename Piece>
int repeat_pieces(const Gp0TexturedRect& r, int32_t step, const Margin (&margins)[2], Piece piece) {
    const int64_t lo = margins[0].left, hi = margins[1].right;
    const int64_t first = gpu_floor_div(lo - r.w - r.x, step) + 1, last = -gpu_floor_div(int64_t(r.x) - hi, step) - 1;
    int pieces = 0;
    for (int64_t k = first; k <= last; k++) {
        if (k == 0) continue;
        const int64_t at = r.x + k * step;
        for (const Margin& m : margins) {
            const int64_t a = std::max<int64_t>(at, m.left), b = std::min<int64_t>(at + r.w, m.right);
            if (a >= b) continue;
            if (++pieces > kMaxCopies) return pieces;
            piece(int32_t(a), int32_t(b - a), int32_t(a - at));
        }
    }
    return pieces;
}

void repeat_into_margins(const Gp0TexturedRect& r, int32_t step, const Margin (&margins)[2]) {
    if (repeat_pieces(r, step, margins, [](int32_t, int32_t, int32_t) {}) > kMaxCopies) return;
    const uint16_t page = gpu_texpage_bits();
    repeat_pieces(r, step, margins, [&](int32_t x, int32_t w, int32_t texel) {
        gr_draw_textured_rect(x, r.y, w, r.h, r.u + texel, r.v, r.clut_x, r.clut_y, page);
    });
}

// The native-wide target buffer whose columns [x, x + width) hold the texel column, or -1.
int32_t buffer_holding(int32_t column, int32_t width) {
    const int32_t* buffers = nullptr;
    const int count = gpu_ws()->nw_target_buffers(&buffers);
    for (int i = 0; i < count; i++)
        if (buffers[i] <= column && column < buffers[i] + width) return buffers[i];
    return -1;
}

void feedback_into_margins(const Gp0TexturedRect& r, int32_t start, int32_t width, int32_t margin) {
    if (g_gpu.texpage_colors != 2) return;  // only a 15-bit page shows a display buffer as it is
    const int32_t column = int32_t(g_gpu.texpage_x) * 64 + r.u;
    const int32_t source = buffer_holding(column, width);
    if (source < 0) return;
    WsFeedbackSpan spans[2];
    const int n = gpu_ws()->feedback_rect_spans(r.x, r.w, column, start, width, margin, spans);
    const int32_t row = r.v + (g_gpu.texpage_y ? 256 : 0);
    const int blend = r.semi ? int(g_gpu.semi_transparency) : -1;
    const uint32_t c = r.color24;
    for (int i = 0; i < n; i++)
        gr_wide_feedback_rect(source, spans[i].source_column, row, spans[i].column, r.y, spans[i].margin, r.h,
                              int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF), r.raw ? 1 : 0, blend);
}

}  // namespace

void gp0_rect_margin_copies(const Gp0TexturedRect& r) {
    if (!gpu_ws_native_wide_active()) return;
    const int32_t margin = gpu_ws()->draw_area_wide_x_margin(), width = gpu_viewport_width();
    const int32_t start = g_gpu.draw_area_left;
    if (margin <= 0 || g_gpu.draw_area_right - start + 1 != width) return;
    const uint32_t packet = g_gpu.gp0_cmd_source_addr, words = g_gpu.gp0_words_collected;
    const uint32_t frame = static_cast<uint32_t>(gpu_frame_count());
    const Margin margins[2] = {{start - margin, start}, {start + width, start + width + margin}};
    if (const uint32_t step = gpu_ws()->repeat_rect_tag_lookup(WS_TAGS_REPEAT_RECT, packet, words, frame))
        repeat_into_margins(r, int32_t(step), margins);
    if (gpu_ws()->repeat_rect_tag_lookup(WS_TAGS_FEEDBACK_RECT, packet, words, frame))
        feedback_into_margins(r, start, width, margin);
}
