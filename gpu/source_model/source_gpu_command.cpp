// Reference GPU command timing: FIFO intake of GP0 words, one processing step of the FIFO head,
// and the drawing cost of each command family in GPU time units.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "gpu/gp0/gp0_intake.h"
#include "gpu/source_model/source_gpu_model.h"
#include "runtime/clock/clock.h"

enum : uint32_t {
    FIFO_LIMIT = 16,
    POLYLINE_END_MASK = 0xF000F000u,
    POLYLINE_END = 0x50005000u,
};

static int32_t sext11(uint32_t v) { return static_cast<int32_t>(v << 21) >> 21; }

static bool is_polygon(uint32_t op) { return op >= 0x20 && op <= 0x3F; }
static bool is_line(uint32_t op) { return op >= 0x40 && op <= 0x5F; }
static bool is_rect(uint32_t op) { return op >= 0x60 && op <= 0x7F; }
static uint32_t shaded(uint32_t op) { return (op >> 4) & 1u; }
static uint32_t textured(uint32_t op) { return (op >> 2) & 1u; }
static bool immediate(uint32_t op) { return op == 0x00 || (op >= 0x03 && op <= 0x1E) || (op >= 0xE3 && op <= 0xE5); }
static bool accepted(uint32_t op) {
    return op <= 0x1E || (op >= 0x20 && op <= 0x7F) || op == 0x80 || op == 0xA0 || op == 0xC0 ||
           (op >= 0xE1 && op <= 0xE6);
}

extern "C" uint32_t source_gpu_command_length(uint32_t word) {
    const uint32_t op = word >> 24;
    if (is_line(op)) return 3 + shaded(op);
    if (is_polygon(op)) return 4 + 2 * shaded(op) + 3 * textured(op);
    if (is_rect(op)) return 2 + textured(op) + (((op >> 3) & 3u) == 0 ? 1u : 0u);
    if (op == 0x02) return 3;
    if (op == 0x80) return 4;
    if (op == 0xA0 || op == 0xC0) return 3;
    return 1;
}

// Words of one vertex after the first of a polygon (quad's fourth) or a polyline.
static uint32_t polygon_vertex_words(uint32_t op) { return 1 + shaded(op) + textured(op); }

// Pixels of a CPU-to-VRAM or VRAM-to-CPU transfer in words: w and h of a size word, two per word.
static uint32_t transfer_words(uint32_t size) {
    const uint32_t w = ((size - 1) & 0x3FFu) + 1;
    const uint32_t h = (((size >> 16) - 1) & 0x1FFu) + 1;
    return (w * h + 1) / 2;
}

// True when the FIFO's last command is not complete: a new word is its data.
static bool walk_ends_inside(void) {
    const SourceGpuService& s = g_source_gpu.s;
    uint32_t i = 0;
    while (i < s.fifo_count) {
        const uint32_t op = s.fifo[i] >> 24;
        uint32_t end = i + source_gpu_command_length(s.fifo[i]);
        if (is_polygon(op) && (op & 0x08) != 0) end += polygon_vertex_words(op);
        if (op == 0xA0 && i + 2 < s.fifo_count) end += transfer_words(s.fifo[i + 2]);
        if (is_line(op) && (op & 0x08) != 0 && end <= s.fifo_count) {
            uint32_t j = end;
            while (j < s.fifo_count && (s.fifo[j] & POLYLINE_END_MASK) != POLYLINE_END) j += 1 + shaded(op);
            if (j >= s.fifo_count) return true;
            end = j + 1;
        }
        if (end > s.fifo_count) return true;
        i = end;
    }
    return false;
}

static uint32_t pop(void) {
    SourceGpuService& s = g_source_gpu.s;
    const uint32_t word = s.fifo[0];
    s.fifo_count -= 1;
    for (uint32_t i = 0; i < s.fifo_count; ++i) s.fifo[i] = s.fifo[i + 1];
    s.fifo[s.fifo_count] = 0;
    return word;
}

static void pop_into_command(uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) g_source_gpu.s.cmd[at + i] = pop();
}

static void dispatch(uint32_t kind, const uint32_t* words, uint32_t count) {
    SourceGpuDispatch& d = g_source_gpu.s.dispatch;
    d.kind = kind;
    d.count = count;
    for (uint32_t i = 0; i < SOURCE_CMD_WORDS; ++i) d.words[i] = i < count ? words[i] : 0;
}

static void apply_environment(uint32_t word) {
    SourceGpuService& s = g_source_gpu.s;
    switch (word >> 24) {
    case 0xE1: s.draw_mode = word & 0x3FFFu; break;
    case 0xE2: s.tex_window = word & 0xFFFFFu; break;
    case 0xE3:
        s.area_x1 = word & 0x3FFu;
        s.area_y1 = (word >> 10) & 0x3FFu;
        break;
    case 0xE4:
        s.area_x2 = word & 0x3FFu;
        s.area_y2 = (word >> 10) & 0x3FFu;
        break;
    case 0xE5:
        s.offset_x = sext11(word);
        s.offset_y = sext11(word >> 11);
        break;
    case 0xE6: s.mask = word & 3u; break;
    default: break;
    }
}

// 480-line interlace without drawing to the displayed field: rows of the field parity are skipped.
static bool field_skip(void) {
    const SourceGpuService& s = g_source_gpu.s;
    return (s.display_mode & 0x24u) == 0x24u && (s.draw_mode & 0x400u) == 0;
}

static bool row_skipped(int32_t row) {
    return field_skip() && static_cast<uint32_t>(row & 1) == g_source_gpu.s.field_parity;
}

static int32_t line_cost(uint32_t a, uint32_t b, int32_t base) {
    const int32_t dx = std::abs(sext11(b) - sext11(a));
    const int32_t dy = std::abs(sext11(b >> 16) - sext11(a >> 16));
    return dx <= 1023 && dy <= 511 ? 2 * std::max(dx, dy) + base : base;
}

static int32_t polygon_cost(int second) {
    const SourceGpuService& s = g_source_gpu.s;
    TriangleCostEnv env;
    env.offset_x = s.offset_x;
    env.offset_y = s.offset_y;
    env.left = static_cast<int32_t>(s.area_x1);
    env.top = static_cast<int32_t>(s.area_y1);
    env.right = static_cast<int32_t>(s.area_x2);
    env.bottom = static_cast<int32_t>(s.area_y2);
    env.skip_field = field_skip() ? 1 : 0;
    env.field_parity = s.field_parity;
    env.mask_check = (s.mask & 2u) != 0 ? 1 : 0;
    return gpu_triangle_cost(s.cmd, second, &env);
}

static int32_t fill_cost(void) {
    const SourceGpuService& s = g_source_gpu.s;
    const uint32_t width = s.cmd[2] & 0x3FFu;
    const uint32_t height = (s.cmd[2] >> 16) & 0x1FFu;
    const uint32_t y0 = (s.cmd[1] >> 16) & 0x1FFu;
    int64_t rows = height;
    if (field_skip()) {
        rows = 0;
        const uint32_t span = std::max(height, 1u);
        for (uint32_t i = 0; i < span; ++i)
            if (!row_skipped(static_cast<int32_t>(y0 + i))) ++rows;
    }
    return static_cast<int32_t>(rows * (((((width & 0x3FFu) + 15) >> 3) & 0xFEu) + 9) + 46 + 2);
}

static int32_t rect_cost(uint32_t op) {
    const SourceGpuService& s = g_source_gpu.s;
    int32_t width = 0, height = 0;
    switch ((op >> 3) & 3u) {
    case 1: width = height = 1; break;
    case 2: width = height = 8; break;
    case 3: width = height = 16; break;
    default: {
        const uint32_t size = s.cmd[2 + textured(op)];
        width = static_cast<int32_t>(size & 0x3FFu);
        height = static_cast<int32_t>((size >> 16) & 0x1FFu);
    }
    }
    const int32_t x = sext11(s.cmd[1]) + s.offset_x;
    const int32_t y = sext11(s.cmd[1] >> 16) + s.offset_y;
    const int32_t l = std::max(static_cast<int32_t>(s.area_x1), x);
    const int32_t o = std::min(static_cast<int32_t>(s.area_x2), x + width - 1);
    const int32_t t = std::max(static_cast<int32_t>(s.area_y1), y);
    const int32_t b = std::min(static_cast<int32_t>(s.area_y2), y + height - 1);
    if (o < l || b < t) return 16;
    int64_t per_row = o - l + 1;
    if ((s.mask & 2u) != 0 || (op & 0x02) != 0) per_row += (o >> 1) - (l >> 1) + 1;
    int64_t rows = 0;
    for (int32_t row = t; row <= b; ++row)
        if (!row_skipped(row)) ++rows;
    return static_cast<int32_t>(16 + rows * per_row + 2);
}

static int32_t copy_cost(void) {
    const uint32_t size = g_source_gpu.s.cmd[3];
    const int64_t w = ((size - 1) & 0x3FFu) + 1;
    const int64_t h = (((size >> 16) - 1) & 0x1FFu) + 1;
    return static_cast<int32_t>(2 * w * h + 2);
}

static void start_line(uint32_t op, uint32_t length) {
    SourceGpuService& s = g_source_gpu.s;
    pop_into_command(0, length);
    const uint32_t end = s.cmd[length - 1];
    s.budget -= line_cost(s.cmd[1], end, 18);
    if ((op & 0x08) != 0) {
        s.pl_active = 1;
        s.pl_cmd = op;
        s.pl_colour = (shaded(op) ? s.cmd[2] : s.cmd[0]) & 0xFFFFFFu;
        s.pl_vertex = end;
    }
    dispatch(1, s.cmd, length);
}

static void start_polygon(uint32_t op, uint32_t length) {
    SourceGpuService& s = g_source_gpu.s;
    if (s.area_y1 >= 512 || s.area_y2 >= 512 || (field_skip() && s.poly_interlace == 0)) {
        s.failure = SOURCE_FAIL_WORD;
        return;
    }
    pop_into_command(0, length);
    if (textured(op)) {
        const uint32_t page = s.cmd[2 + 1 + shaded(op) + textured(op)] >> 16;
        s.draw_mode = (s.draw_mode & ~0x9FFu) | (page & 0x9FFu);
    }
    const int32_t cost = polygon_cost(0);
    if (cost < 0) {
        s.failure = SOURCE_FAIL_WORD;
        return;
    }
    s.budget -= cost;
    s.polygons += 1;
    if ((op & 0x08) != 0) {
        s.phase = SOURCE_PHASE_QUAD;
        dispatch(2, s.cmd, length);
    } else {
        dispatch(1, s.cmd, length);
    }
}

static void start_block(uint32_t op, uint32_t length) {
    SourceGpuService& s = g_source_gpu.s;
    pop_into_command(0, length);
    s.budget -= op == 0x02 ? fill_cost() : op == 0x80 ? copy_cost() : rect_cost(op);
    dispatch(1, s.cmd, length);
}

static void start_other(uint32_t op, uint32_t length) {
    SourceGpuService& s = g_source_gpu.s;
    pop_into_command(0, length);
    s.budget -= 2;
    apply_environment(s.cmd[0]);
    if (op == 0xA0 || op == 0xC0) {
        s.transfer_left = transfer_words(s.cmd[2]);
        s.phase = op == 0xA0 ? SOURCE_PHASE_TO_VRAM : SOURCE_PHASE_FROM_VRAM;
    }
    dispatch(1, s.cmd, length);
}

// Words a command needs in the FIFO before it starts: its length, or just its word for the one-word
// commands.
static uint32_t start_length(uint32_t word) { return source_gpu_command_length(word); }

static void process_polyline(void) {
    SourceGpuService& s = g_source_gpu.s;
    if ((s.fifo[0] & POLYLINE_END_MASK) == POLYLINE_END) {
        // The terminator ends the polyline; words the guest queued behind it stay queued.
        pop();
        s.pl_active = 0;
        return;
    }
    const uint32_t colour_words = shaded(s.pl_cmd);
    if (s.fifo_count < 1 + colour_words) return;
    uint32_t record[4];
    uint32_t n = 0;
    record[n++] = s.pl_colour | (s.pl_cmd << 24);
    record[n++] = s.pl_vertex;
    uint32_t colour = s.pl_colour;
    if (colour_words != 0) {
        colour = pop() & 0xFFFFFFu;
        record[n++] = colour;
    }
    const uint32_t vertex = pop();
    record[n++] = vertex;
    s.budget -= line_cost(s.pl_vertex, vertex, 16);
    s.pl_vertex = vertex;
    s.pl_colour = colour;
    dispatch(1, record, n);
}

extern "C" void source_gpu_command_process(void) {
    SourceGpuService& s = g_source_gpu.s;
    if (s.fifo_count == 0) return;
    const uint32_t head = s.fifo[0];
    const uint32_t op = head >> 24;
    if (!s.pl_active && s.phase == SOURCE_PHASE_IDLE && immediate(op)) {
        pop();
        apply_environment(head);
        dispatch(1, &head, 1);
        return;
    }
    if (s.budget < 0) return;
    if (s.phase == SOURCE_PHASE_QUAD) {
        const uint32_t first = s.current_cmd;
        const uint32_t extra = polygon_vertex_words(first);
        if (s.fifo_count < extra) return;
        const uint32_t length = source_gpu_command_length(first << 24);
        pop_into_command(length, extra);
        const int32_t cost = polygon_cost(1);
        if (cost < 0) {
            s.failure = SOURCE_FAIL_WORD;
            return;
        }
        s.budget -= cost;
        s.quads += 1;
        s.phase = SOURCE_PHASE_IDLE;
        dispatch(3, s.cmd, length + extra);
        return;
    }
    if (s.phase == SOURCE_PHASE_TO_VRAM) {
        const uint32_t word = pop();
        dispatch(4, &word, 1);
        if (--s.transfer_left == 0) s.phase = SOURCE_PHASE_IDLE;
        return;
    }
    if (s.pl_active) {
        process_polyline();
        return;
    }
    const uint32_t length = start_length(head);
    if (s.fifo_count < length) return;
    s.current_cmd = op;
    if (is_line(op)) {
        start_line(op, length);
    } else if (is_polygon(op)) {
        start_polygon(op, length);
    } else if (op == 0x02 || op == 0x80 || is_rect(op)) {
        start_block(op, length);
    } else {
        start_other(op, length);
    }
}

extern "C" uint32_t source_gpu_head_needed(void) {
    const SourceGpuService& s = g_source_gpu.s;
    const uint32_t op = s.fifo[0] >> 24;
    if (op == 0x80 || op == 0xA0 || op == 0xC0 || op == 0xE1 || op == 0xE2 || op == 0x01 || op == 0xE6) return 2;
    if (op == 0x00 || is_polygon(op) || is_line(op)) return 1;
    if (is_rect(op)) return (((op >> 3) & 3u) != 0 ? 2u : 3u) + textured(op);
    return source_gpu_command_length(s.fifo[0]);
}

// Words beyond 16 that an idle FIFO waiting on the budget may hold: the head's own words.
static uint32_t admission_extra(void) {
    const uint32_t op = g_source_gpu.s.fifo[0] >> 24;
    if (is_polygon(op) || is_line(op)) return 0;
    if (op == 0x02) return 2;
    if (is_rect(op) && (textured(op) || ((op >> 3) & 3u) == 0)) return 2;
    return 1;
}

[[noreturn]] static void reject(uint32_t word, uint32_t code) {
    g_source_gpu.s.failure = code;
    std::fprintf(stderr, "[source-gpu-service] rejected incoming GP0=%08X error=%u\n", word, code);
    source_gpu_fail("unsupported GP0 word");
}

extern "C" void source_gpu_runtime_gp0(uint32_t word) {
    if (!g_source_gpu.active) return;
    SourceGpuService& s = g_source_gpu.s;
    if (s.failure != 0) source_gpu_fail("unsupported command service");
    s.dispatch.kind = 0;
    bool data = s.pl_active || s.phase != SOURCE_PHASE_IDLE;
    if (!data && s.fifo_count > 0) data = walk_ends_inside();
    if (!data) {
        const uint32_t op = word >> 24;
        if (!accepted(op)) reject(word, SOURCE_FAIL_WORD);
        if (s.fifo_count == 0 && immediate(op)) {
            apply_environment(word);
            dispatch(1, &word, 1);
            source_gpu_pass_dispatch();
            return;
        }
    }
    uint32_t limit = FIFO_LIMIT;
    if (!s.pl_active && s.phase == SOURCE_PHASE_IDLE && s.budget < 0 && s.fifo_count > 0) limit += admission_extra();
    if (s.fifo_count >= limit) reject(word, SOURCE_FAIL_OVERFLOW);
    s.fifo[s.fifo_count++] = word;
    source_gpu_command_process();
    if (s.failure != 0) reject(word, s.failure);
    source_gpu_pass_dispatch();
    if (s.polygons != 0 && !g_source_gpu.first_polygon_reported) {
        g_source_gpu.first_polygon_reported = 1;
        std::fprintf(stderr,
                     "[source-gpu-service] first quad at %llu; budget=%d phase=%u queued=%u clip=%d,%d..%d,%d "
                     "offset=%d,%d mode=%02X mask=%u\n",
                     static_cast<unsigned long long>(psx_get_cycle_count()), s.budget, s.phase, s.fifo_count,
                     static_cast<int>(s.area_x1), static_cast<int>(s.area_y1), static_cast<int>(s.area_x2),
                     static_cast<int>(s.area_y2), s.offset_x, s.offset_y, s.display_mode, s.mask);
    }
}
