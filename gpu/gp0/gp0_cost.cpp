// Command cost model: the drawing cycles a GP0 command takes, by the scan rules of the reference core.
#include <algorithm>
#include <cstdlib>

#include "gpu/gp0/gp0_intake.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_state.h"

// Field skipping: in interlaced 480-line mode lines of the current field's parity are not drawn.
static bool cost_field_skipping(void) { return g_gpu.draw_to_display == 0 && g_gpu.vres && g_gpu.vertical_interlace; }
static bool cost_line_exempt(int32_t y) { return cost_field_skipping() && static_cast<uint32_t>(y & 1) == (g_gpu.interlace_field & 1); }

static TriangleCostEnv live_env(void) {
    TriangleCostEnv e;
    e.offset_x = g_gpu.draw_offset_x;
    e.offset_y = g_gpu.draw_offset_y;
    e.left = g_gpu.draw_area_left;
    e.top = g_gpu.draw_area_top;
    e.right = g_gpu.draw_area_right;
    e.bottom = g_gpu.draw_area_bottom;
    e.skip_field = cost_field_skipping() ? 1 : 0;
    e.field_parity = g_gpu.interlace_field & 1;
    e.mask_check = g_gpu.check_mask_bit ? 1 : 0;
    return e;
}

// n / d rounded towards plus infinity.
static int64_t ceil_div(int64_t n, int64_t d) {
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return n >= 0 ? (n + d - 1) / d : -((-n) / d);
}

extern "C" int32_t source_gpu_command_polygon_cost(const uint32_t* words, int second) {
    const TriangleCostEnv env = live_env();
    return gpu_triangle_cost(words, second, &env);
}

extern "C" int32_t gpu_triangle_cost(const uint32_t* words, int second, const TriangleCostEnv* env) {
    uint32_t op = words[0] >> 24;
    bool gouraud = op & 0x10, textured = op & 0x04, semi = op & 0x02;
    int stride = 1 + (gouraud ? 1 : 0) + (textured ? 1 : 0);
    int32_t X[3], Y[3];
    for (int i = 0; i < 3; i++) {
        uint32_t w = words[1 + stride * (i + (second ? 1 : 0))];
        X[i] = gpu_sext11(w) + env->offset_x;
        Y[i] = gpu_sext11(w >> 16) + env->offset_y;
    }
    int32_t fixed = second ? 46 : 84;
    fixed += (gouraud && textured) ? 450 : gouraud ? 288 : textured ? 180 : 0;
    int32_t min_x = std::min({X[0], X[1], X[2]}), max_x = std::max({X[0], X[1], X[2]});
    int32_t min_y = std::min({Y[0], Y[1], Y[2]}), max_y = std::max({Y[0], Y[1], Y[2]});
    int64_t area = int64_t(Y[2] - Y[0]) * (X[1] - X[0]) - int64_t(X[2] - X[0]) * (Y[1] - Y[0]);
    if (max_x - min_x >= 1024 || max_y - min_y >= 512 || area == 0) return fixed;

    int core = 0;
    if (X[2] < X[0] && X[2] <= X[1])
        core = 2;
    else if (X[1] <= X[0] && X[1] < X[2])
        core = 1;
    int32_t yc = Y[core];
    int32_t ym = Y[0] + Y[1] + Y[2] - min_y - max_y;

    int64_t scan = 0;
    bool broken = false;
    auto line_cost = [&](int32_t y) {
        int32_t yp = gpu_sext11(static_cast<uint32_t>(y));
        if (yp < env->top || yp > env->bottom) {
            scan += 2;
            return;
        }
        if (env->skip_field && static_cast<uint32_t>(yp & 1) == env->field_parity) return;
        int64_t xs[3];
        int found = 0;
        static const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
        for (const auto& e : edges) {
            int a = e[0], b = e[1];
            if (y >= std::min(Y[a], Y[b]) && y < std::max(Y[a], Y[b])) {
                if (found < 3) xs[found] = X[a] + ceil_div(int64_t(X[b] - X[a]) * (y - Y[a]), Y[b] - Y[a]);
                found++;
            }
        }
        if (found != 2) {
            broken = true;
            return;
        }
        int64_t lo = std::min(xs[0], xs[1]), hi = std::max(xs[0], xs[1]);
        int64_t start = gpu_sext11(static_cast<uint32_t>(lo));
        int64_t s = std::max<int64_t>(start, env->left);
        int64_t e = std::min<int64_t>(start + hi - lo, int64_t(env->right) + 1);
        int64_t w = e - s;
        if (w <= 0) return;
        if (gouraud || textured)
            scan += 2 * w;
        else if (semi || env->mask_check)
            scan += w + (w + 1) / 2;
        else
            scan += w;
    };
    // A downward run stops at its first line below the draw area, an upward run at its first line above it.
    auto down = [&](int32_t from, int32_t to) {
        for (int32_t y = from; y <= to && !broken; y++) {
            if (gpu_sext11(static_cast<uint32_t>(y)) > env->bottom) break;
            line_cost(y);
        }
    };
    auto up = [&](int32_t from, int32_t to) {
        for (int32_t y = from; y >= to && !broken; y--) {
            if (gpu_sext11(static_cast<uint32_t>(y)) < env->top) break;
            line_cost(y);
        }
    };
    int32_t split_down = std::max(yc, ym), split_up = std::min(yc, ym);
    down(yc, split_down - 1);
    down(split_down, max_y - 1);
    up(yc - 1, split_up);
    up(split_up - 1, min_y);
    if (broken) return -1;
    return static_cast<int32_t>(scan + fixed);
}

static int32_t cost_rect(uint32_t op) {
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    int32_t width, height;
    switch ((op >> 3) & 3) {
    case 1: width = height = 1; break;
    case 2: width = height = 8; break;
    case 3: width = height = 16; break;
    default: {
        uint32_t size = w[(op & 0x04) ? 3 : 2];
        width = static_cast<int32_t>(size & 0x3FF);
        height = static_cast<int32_t>((size >> 16) & 0x1FF);
    }
    }
    int32_t x = gpu_sext11(w[1]) + g_gpu.draw_offset_x, y = gpu_sext11(w[1] >> 16) + g_gpu.draw_offset_y;
    int32_t x0 = std::max(x, g_gpu.draw_area_left), x1 = std::min(x + width - 1, g_gpu.draw_area_right);
    int32_t y0 = std::max(y, g_gpu.draw_area_top), y1 = std::min(y + height - 1, g_gpu.draw_area_bottom);
    if (x1 < x0 || y1 < y0) return 18;
    int64_t per_line = x1 - x0 + 1;
    if ((op & 0x02) || g_gpu.check_mask_bit) per_line += (x1 >> 1) - (x0 >> 1) + 1;
    int64_t lines = 0;
    for (int32_t line = y0; line <= y1; line++)
        if (!cost_line_exempt(line)) lines++;
    return static_cast<int32_t>(18 + per_line * lines);
}

extern "C" int32_t gpu_queue_command_cost(void) {
    const uint32_t* w = g_gpu.gp0_cmd_buf;
    uint32_t op = w[0] >> 24;
    g_gpu.queue.second_cost = 0;
    if (op >= 0x20 && op <= 0x3F) {
        int32_t total = source_gpu_command_polygon_cost(w, 0);
        if (op & 0x08) {
            int32_t second = source_gpu_command_polygon_cost(w, 1);
            g_gpu.queue.second_cost = std::max(second, 0);
            total += second;
        }
        return std::max(total, 0);
    }
    if (op >= 0x40 && op <= 0x5F) {
        uint32_t a = w[1], b = w[(op & 0x10) ? 3 : 2];
        int32_t dx = std::abs(gpu_sext11(b) - gpu_sext11(a)), dy = std::abs(gpu_sext11(b >> 16) - gpu_sext11(a >> 16));
        return (dy < 512 && dx < 1024) ? 2 * std::max(dx, dy) + 18 : 18;
    }
    if (op >= 0x60 && op <= 0x7F) return cost_rect(op);
    if (op >= 0x80 && op <= 0x9F) {
        int64_t width = w[3] & 0x3FF, height = (w[3] >> 16) & 0x1FF;
        if (width == 0) width = 1024;
        if (height == 0) height = 512;
        return static_cast<int32_t>(2 * width * height + 2);
    }
    if (op == 0x02) {
        uint32_t width = w[2] & 0x3FF, height = (w[2] >> 16) & 0x1FF, y = (w[1] >> 16) & 0x1FF;
        int64_t lines = height;
        if (cost_field_skipping()) {
            lines = 0;
            for (uint32_t i = 0; i < height; i++)
                if (!cost_line_exempt(static_cast<int32_t>(y + i))) lines++;
        }
        return static_cast<int32_t>(48 + lines * (9 + 2 * (((width & 1023) + 15) >> 4)));
    }
    if (op == 0x00 || op == 0xE3 || op == 0xE4 || op == 0xE5) return 0;
    return 2;
}
