// GP0 intake: collecting command words, polylines and CPU-to-VRAM uploads, the timed command queue
// and draw timing.
#include "gpu/gp0/gp0_intake.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/backend.h"
#include "gpu/display.h"
#include "gpu/gp0/gp0_execute.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gp0/gp0_source_draw.h"
#include "gpu/diagnostics/gpu_history.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "gpu/diagnostics/gpu_stats.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_linked_list.h"
#include "runtime/clock/clock.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/interpreter/dispatcher.h"

// Execution-phase marker while GP0 words are processed.
constexpr int GP0_EXEC_PHASE = 4;

enum { GP0_IDLE = 0, GP0_COLLECTING = 1, GP0_UPLOAD = 2, GP0_POLYLINE = 3, GP0_SHADED_POLYLINE = 4 };

extern "C" int gp0_command_word_count(uint32_t op) {
    op &= 0xFF;
    if (op == 0x02) return 3;
    if (op < 0x20) return 1;
    if (op < 0x40) {
        static const int polygon_words[8] = {4, 7, 5, 9, 6, 9, 8, 12};
        return polygon_words[(op >> 2) & 7];
    }
    if (op < 0x60) {
        if (op & 0x08) return -1;
        return (op & 0x10) ? 4 : 3;
    }
    if (op < 0x80) {
        static const int rect_words[8] = {3, 4, 2, 3, 2, 3, 2, 3};
        return rect_words[(op >> 2) & 7];
    }
    if (op < 0xA0) return 4;
    if (op < 0xE0) return 3;
    if (op < 0xF0) return 1;
    return op == 0xFF ? 1 : 0;
}

extern "C" int gpu_gp0_command_word_count(uint32_t op) { return gp0_command_word_count(op); }

extern "C" void gpu_set_gp0_source(uint32_t address) { g_gpu.gp0_next_source_addr = address; }
extern "C" void gpu_set_draw_timing(int on) { g_gpu.draw_timing = on ? 1 : 0; }
extern "C" int gpu_draw_timing(void) { return static_cast<int>(g_gpu.draw_timing); }
extern "C" uint32_t gpu_dma_vram_upload_words(void) { return g_gpu.vram_write_remaining; }

std::vector<std::pair<uint32_t, uint16_t>> gpu_vram_upload_written(const uint16_t* vram) {
    std::vector<std::pair<uint32_t, uint16_t>> written;
    if (g_gpu.gp0_state != GP0_UPLOAD) return written;
    const uint32_t x = g_gpu.vram_write_x, y = g_gpu.vram_write_y, rows = g_gpu.vram_write_row;
    for (uint32_t r = 0; r <= rows; ++r) {
        const uint32_t cols = r < rows ? g_gpu.vram_write_w : g_gpu.vram_write_col;
        for (uint32_t c = 0; c < cols; ++c) {
            const uint32_t i = ((y + r) & 511u) * 1024u + ((x + c) & 1023u);
            written.emplace_back(i, vram[i]);
        }
    }
    return written;
}

static void gp0_commit_cpu_to_vram(void) {
    uint32_t x = g_gpu.vram_write_x, y = g_gpu.vram_write_y, w = g_gpu.vram_write_w, h = g_gpu.vram_write_h;
    const uint16_t* vram = gpu_get_vram_ptr();
    uint16_t* staged = gpu_vram_write_pixels();
    for (uint32_t row = 0; row < h; row++)
        for (uint32_t col = 0; col < w; col++) staged[row * w + col] = vram[((y + row) & 511) * 1024 + ((x + col) & 1023)];
    gr_vram_upload_commit(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h), staged);
    if (g_gpu.display_depth) {
        if (gpu_movie_latch_update())
            for (uint32_t row = 0; row < h; row++) g_gpu.movie_rows[(y + row) & 511] = 1;
        if (g_gpu.present_hold == 0) g_gpu.depth24_span = std::max(g_gpu.depth24_span, std::min(x + w, 1024u));
    }
    g_gpu.gp0_state = GP0_IDLE;
    g_gpu.vram_write_remaining = 0;
    gpu_history_upload_end();
    gpu_text_vram_upload(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

// Stores one uploaded pixel; true when the upload's last row is complete.
static bool gp0_upload_pixel(uint16_t pixel) {
    uint32_t col = (g_gpu.vram_write_x + g_gpu.vram_write_col) & 1023u;
    uint32_t row = (g_gpu.vram_write_y + g_gpu.vram_write_row) & 511u;
    if (!(g_gpu.check_mask_bit && (gr_vram_read(static_cast<int>(col), static_cast<int>(row)) & 0x8000))) {
        gpu_get_vram_ptr()[row * 1024 + col] = g_gpu.set_mask_bit ? static_cast<uint16_t>(pixel | 0x8000) : pixel;
        if (g_psx_vram_dirty_tracking) gpu_vram_dirty_mark_row_impl(row);
    }
    if (++g_gpu.vram_write_col == g_gpu.vram_write_w) {
        g_gpu.vram_write_col = 0;
        if (++g_gpu.vram_write_row == g_gpu.vram_write_h) return true;
    }
    return false;
}

static void gp0_upload_word(uint32_t word) {
    gpu_history_upload_word(word);
    for (int half = 0; half < 2; half++) {
        if (gp0_upload_pixel(static_cast<uint16_t>(word >> (16 * half)))) {
            gp0_commit_cpu_to_vram();
            return;
        }
    }
    if (g_gpu.vram_write_remaining-- == 1) gp0_commit_cpu_to_vram();
}

static bool polyline_end_marker(uint32_t word) { return (word & 0xF000F000u) == 0x50005000u; }

static void polyline_vertex(uint32_t word, int32_t* x, int32_t* y) {
    parse_vertex(word, x, y);
    *x += g_gpu.draw_offset_x;
    *y += g_gpu.draw_offset_y;
}

static bool polyline_segment_fits(int32_t x, int32_t y) {
    return std::abs(g_gpu.polyline_prev_x - x) <= 1023 && std::abs(g_gpu.polyline_prev_y - y) <= 511;
}

static void gp0_polyline_word(uint32_t word) {
    if (polyline_end_marker(word) && g_gpu.polyline_has_prev > 1) {
        g_gpu.gp0_state = GP0_IDLE;
        return;
    }
    int32_t x, y;
    polyline_vertex(word, &x, &y);
    if (g_gpu.polyline_has_prev && polyline_segment_fits(x, y))
        gr_draw_line(g_gpu.polyline_prev_x, g_gpu.polyline_prev_y, x, y, g_gpu.polyline_color);
    g_gpu.polyline_prev_x = x;
    g_gpu.polyline_prev_y = y;
    if (g_gpu.polyline_has_prev < 2) g_gpu.polyline_has_prev++;
}

static void gp0_shaded_polyline_word(uint32_t word) {
    int32_t x, y;
    switch (g_gpu.polyline_has_prev) {
    case 0:
        polyline_vertex(word, &x, &y);
        g_gpu.polyline_prev_x = x;
        g_gpu.polyline_prev_y = y;
        g_gpu.polyline_prev_c = g_gpu.polyline_color;
        g_gpu.polyline_has_prev = 1;
        break;
    case 2:
        polyline_vertex(word, &x, &y);
        if (polyline_segment_fits(x, y))
            gr_draw_shaded_line(g_gpu.polyline_prev_x, g_gpu.polyline_prev_y, g_gpu.polyline_prev_c, x, y,
                                g_gpu.polyline_color);
        g_gpu.polyline_prev_x = x;
        g_gpu.polyline_prev_y = y;
        g_gpu.polyline_prev_c = g_gpu.polyline_color;
        g_gpu.polyline_has_prev = 3;
        break;
    default:
        // The end marker is recognised only where a colour follows a drawn segment.
        if (g_gpu.polyline_has_prev == 3 && polyline_end_marker(word)) {
            g_gpu.gp0_state = GP0_IDLE;
            return;
        }
        g_gpu.polyline_color = gpu_color15(word);
        g_gpu.polyline_has_prev = 2;
        break;
    }
}

static void gp0_start_command(uint32_t word) {
    uint32_t op = word >> 24;
    int n = gp0_command_word_count(op);
    if (n == 0) {
        char message[96];
        std::snprintf(message, sizeof message, "GPU GP0 unknown command 0x%02X (word 0x%08X)", op, word);
        psx_fatal_halt(message);
        return;
    }
    if (n < 0) {
        g_gpu.polyline_semi_trans = (word >> 25) & 1;
        g_gpu.polyline_color = g_gpu.polyline_prev_c = gpu_color15(word);
        g_gpu.polyline_has_prev = 0;
        gr_set_semi_transparency(static_cast<int>(g_gpu.polyline_semi_trans), static_cast<int>(g_gpu.semi_transparency));
        g_gpu.gp0_state = (word & (1u << 28)) ? GP0_SHADED_POLYLINE : GP0_POLYLINE;
        gpu_stats_count_opcode(op);
        gpu_stats_count_class(GPU_STAT_PRIMITIVE);
        return;
    }
    g_gpu.gp0_cmd_buf[0] = word;
    g_gpu.gp0_cmd_source_addr = g_gpu.gp0_next_source_addr;
    g_gpu.gp0_words_collected = 1;
    g_gpu.gp0_words_needed = static_cast<uint32_t>(n);
    if (n == 1)
        gp0_execute_command();
    else
        g_gpu.gp0_state = GP0_COLLECTING;
}

extern "C" void gpu_write_gp0_body(uint32_t word) {
    gpu_stats_count_word();
    switch (g_gpu.gp0_state) {
    case GP0_IDLE: gp0_start_command(word); break;
    case GP0_COLLECTING:
        g_gpu.gp0_cmd_buf[g_gpu.gp0_words_collected++] = word;
        if (g_gpu.gp0_words_collected == g_gpu.gp0_words_needed) {
            g_gpu.gp0_state = GP0_IDLE;
            gp0_execute_command();
        }
        break;
    case GP0_UPLOAD: gp0_upload_word(word); break;
    case GP0_POLYLINE: gp0_polyline_word(word); break;
    case GP0_SHADED_POLYLINE: gp0_shaded_polyline_word(word); break;
    default: break;
    }
}

// Queue refill: two credits per elapsed cycle, up to 256; a credit above 256 stays as it is.
// A debt never exceeds one command's cost (about 2^20), so gaps longer than 2^20 cycles refill fully.
static bool gp0_queue_refill(void) {
    GpuCommandQueue& q = g_gpu.queue;
    uint64_t now = psx_get_cycle_count();
    if (now < q.clock) {
        psx_fatal_halt("GPU queue clock moved backwards");
        return false;
    }
    if (q.credit <= 256) q.credit = static_cast<int32_t>(std::min<int64_t>(int64_t(q.credit) + 2 * int64_t(std::min<uint64_t>(now - q.clock, 1u << 20)), 256));
    q.clock = now;
    return true;
}

static void gp0_queue_drain(void) {
    GpuCommandQueue& q = g_gpu.queue;
    uint32_t saved_source = g_gpu.gp0_next_source_addr;
    uint32_t saved_rank = gpu_ws_linked_list_rank();
    while (q.count > 0 && q.credit >= 0 && !g_gpu.vram_read_active) {
        uint32_t word = q.words[0];
        g_gpu.gp0_next_source_addr = q.sources[0];
        gpu_ws_restore_linked_list_rank(q.ranks[0]);
        q.count--;
        std::memmove(q.words, q.words + 1, q.count * sizeof q.words[0]);
        std::memmove(q.sources, q.sources + 1, q.count * sizeof q.sources[0]);
        std::memmove(q.ranks, q.ranks + 1, q.count * sizeof q.ranks[0]);
        uint32_t state_before = g_gpu.gp0_state, has_prev_before = g_gpu.polyline_has_prev;
        int32_t prev_x = g_gpu.polyline_prev_x, prev_y = g_gpu.polyline_prev_y;
        g_exec_phase = GP0_EXEC_PHASE;
        gpu_write_gp0_body(word);
        if (state_before >= GP0_UPLOAD) {
            bool segment = (state_before == GP0_POLYLINE && has_prev_before > 0 && g_gpu.gp0_state == GP0_POLYLINE) ||
                           (state_before == GP0_SHADED_POLYLINE && has_prev_before == 2);
            if (segment) {
                int32_t dx = std::abs(g_gpu.polyline_prev_x - prev_x), dy = std::abs(g_gpu.polyline_prev_y - prev_y);
                q.credit -= (dy < 512 && dx < 1024) ? 2 * std::max(dx, dy) + 16 : 16;
            }
        } else if (g_gpu.gp0_state == GP0_IDLE || g_gpu.gp0_state == GP0_UPLOAD) {
            int32_t cost = gpu_queue_command_cost();
            int32_t credit_before = q.credit;
            q.credit -= cost;
            q.throttle = (q.second_cost > 0 && q.second_cost < cost) ? 1 : 0;
            if (q.throttle) q.throttle_level = credit_before - q.second_cost;
        }
    }
    g_gpu.gp0_next_source_addr = saved_source;
    gpu_ws_restore_linked_list_rank(saved_rank);
}

// Charges the completed command: the GPU is busy from the later of the last charge and now.
static void gp0_draw_timing_charge(void) {
    int32_t cost = gpu_queue_command_cost();
    g_gpu.queue.second_cost = 0;
    uint64_t start = std::max(g_gpu.last_charge, psx_get_cycle_count());
    int64_t credit = int64_t(g_gpu.draw_credit) + 2 * int64_t(std::min<uint64_t>(start - g_gpu.last_charge, 1u << 20));
    if (g_gpu.draw_credit <= 256) credit = std::min<int64_t>(credit, 256);
    if (credit < 0) {
        start += static_cast<uint64_t>((1 - credit) / 2);
        credit += (1 - credit) & ~int64_t(1);
    }
    g_gpu.draw_credit = static_cast<int32_t>(credit - cost);
    g_gpu.busy_until = g_gpu.last_charge = start;
}

static bool gp0_queue_on(void) { return g_gpu.queue.dma_model != 0; }

// The reference model's dispatched records: drawing commands through the source drawing path,
// whose extra drawing time goes back to the model; the rest through the ordinary execution.
extern "C" int32_t gpu_source_dispatch(const SourceGpuDispatch* record) {
    if (record == nullptr || record->count == 0 || record->count > SOURCE_CMD_WORDS) return 0;
    const int saved_phase = g_exec_phase;
    g_exec_phase = 4;
    std::memcpy(g_gpu.gp0_cmd_buf, record->words, record->count * sizeof record->words[0]);
    g_gpu.gp0_cmd_source_addr = g_gpu.gp0_next_source_addr;
    g_gpu.gp0_words_collected = g_gpu.gp0_words_needed = record->count;
    const uint32_t* words = g_gpu.gp0_cmd_buf;
    const uint32_t op = words[0] >> 24;
    uint32_t spent = 0;
    switch (record->kind) {
    case 1:
        if (op == 0x02 || op == 0x80 || (op >= 0x40 && op <= 0x7F)) {
            gpu_stats_count_opcode(op);
            gpu_stats_count_class(op == 0x02 ? GPU_STAT_FILL : op == 0x80 ? GPU_STAT_TRANSFER : GPU_STAT_PRIMITIVE);
            spent = gpu_source_draw_block(words);
        } else if (op >= 0x20 && op <= 0x3F) {
            gpu_stats_count_opcode(op);
            gpu_stats_count_class(GPU_STAT_PRIMITIVE);
            spent = gpu_source_draw_triangle(words, 0);
        } else {
            if (op == 0x01) gr_source_texture_control(1, 0);
            if (op == 0xA0) gr_source_texture_control(2, 0);
            if (op == 0xE1) gr_source_texture_control(3, words[0]);
            gp0_execute_command();
        }
        break;
    case 2:
        gpu_stats_count_opcode(op);
        gpu_stats_count_class(GPU_STAT_PRIMITIVE);
        spent = gpu_source_draw_triangle(words, 0);
        break;
    case 3:
        spent = gpu_source_draw_triangle(words, 1);
        break;
    case 4:
        gpu_write_gp0_body(words[0]);
        break;
    default:
        break;
    }
    g_exec_phase = saved_phase;
    return static_cast<int32_t>(spent);
}

extern "C" void gpu_write_gp0(uint32_t word) {
    int saved_phase = g_exec_phase;
    g_exec_phase = GP0_EXEC_PHASE;
    if (source_gpu_runtime_active()) {
        source_gpu_runtime_gp0(word);
    } else if (gp0_queue_on()) {
        GpuCommandQueue& q = g_gpu.queue;
        if (gp0_queue_refill()) {
            gp0_queue_drain();
            if (q.count >= 16) {
                psx_fatal_halt("source GPU FIFO overflow");
            } else {
                q.words[q.count] = word;
                q.sources[q.count] = g_gpu.gp0_next_source_addr;
                q.ranks[q.count] = gpu_ws_linked_list_rank();
                q.count++;
                gp0_queue_drain();
                psx_next_service_cycle = 0;
            }
        }
    } else if (g_gpu.draw_timing) {
        uint32_t before = g_gpu.gp0_state;
        gpu_write_gp0_body(word);
        uint32_t after = g_gpu.gp0_state;
        if (before <= GP0_COLLECTING && (after == GP0_IDLE || after == GP0_UPLOAD)) gp0_draw_timing_charge();
    } else {
        gpu_write_gp0_body(word);
    }
    g_exec_phase = saved_phase;
}

extern "C" uint32_t gpu_gp0_block_space(void) {
    // Each queued word adds at most one entry, so 16 - count words all find room.
    if (gp0_queue_on()) return g_gpu.queue.count < 16 ? 16 - g_gpu.queue.count : 0;
    // A finished command can make the GPU busy again: one word per check.
    if (g_gpu.draw_timing) return gpu_queue_has_space() ? 1 : 0;
    return UINT32_MAX;
}

extern "C" void gpu_write_gp0_block(const uint32_t* words, const uint32_t* sources, uint32_t count) {
    if (gp0_queue_on() || g_gpu.draw_timing) {
        for (uint32_t i = 0; i < count; i++) {
            g_gpu.gp0_next_source_addr = sources[i];
            gpu_write_gp0(words[i]);
        }
        return;
    }
    const int saved_phase = g_exec_phase;
    for (uint32_t i = 0; i < count; i++) {
        g_gpu.gp0_next_source_addr = sources[i];
        g_exec_phase = GP0_EXEC_PHASE;
        gpu_write_gp0_body(words[i]);
    }
    g_exec_phase = saved_phase;
}

void gpu_timing_reset(void) {
    uint64_t now = psx_get_cycle_count();
    g_gpu.draw_credit = 0;
    g_gpu.busy_until = g_gpu.last_charge = now;
    GpuCommandQueue& q = g_gpu.queue;
    uint32_t model = q.dma_model;
    q = GpuCommandQueue{};
    q.dma_model = model;
    q.clock = now;
}

void gpu_queue_select_model(uint32_t model) { g_gpu.queue.dma_model = model; }

extern "C" void gpu_queue_service(void) {
    if (!gp0_queue_on()) return;
    int saved_phase = g_exec_phase;
    if (gp0_queue_refill()) gp0_queue_drain();
    g_exec_phase = saved_phase;
}

extern "C" uint32_t gpu_queue_cycles_to_event(void) {
    const GpuCommandQueue& q = g_gpu.queue;
    if (gp0_queue_on()) {
        if ((q.credit < 0 || q.count > 0) && !g_gpu.vram_read_active)
            return q.credit < 0 ? static_cast<uint32_t>(1 - q.credit) / 2 : 1;
        return 0xFFFFFFFFu;
    }
    if (g_gpu.draw_timing) {
        uint64_t now = psx_get_cycle_count();
        if (now >= g_gpu.busy_until) return 0xFFFFFFFFu;
        return static_cast<uint32_t>(std::min<uint64_t>(g_gpu.busy_until - now, 0xFFFFFFF0u));
    }
    return 0xFFFFFFFFu;
}

extern "C" int gpu_queue_has_space(void) {
    if (gp0_queue_on()) return g_gpu.queue.count < 16;
    if (g_gpu.draw_timing) return psx_get_cycle_count() >= g_gpu.busy_until;
    return 1;
}

extern "C" int gpu_dma_walk_ready(void) {
    GpuCommandQueue& q = g_gpu.queue;
    if (gp0_queue_on() && gp0_queue_refill()) gp0_queue_drain();
    if (q.count > 0 || g_gpu.gp0_state == GP0_COLLECTING || g_gpu.gp0_state == GP0_POLYLINE ||
        g_gpu.gp0_state == GP0_SHADED_POLYLINE)
        return 0;
    if (!q.throttle) return 1;
    if (q.credit < q.throttle_level) return 0;
    q.throttle = 0;
    return 1;
}

extern "C" int gpu_dma_source_ll_ready(void) {
    const int model = source_gpu_runtime_ready();
    if (model != -2) return model;
    if (g_gpu.queue.reserved[0] != 0 || g_gpu.vram_read_active) return -1;
    if (g_gpu.gp0_state == GP0_IDLE) return 1;
    if (g_gpu.gp0_state == GP0_POLYLINE && g_gpu.polyline_has_prev > 1) return 0;
    return -1;
}
