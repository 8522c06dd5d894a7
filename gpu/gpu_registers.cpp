// GPU registers: GPUSTAT, GPUREAD, GP1, start-up and reset.
#include "gpu/gpu_registers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gp0/gp0_internal.h"
#include "gpu/diagnostics/gpu_history.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/source_gpu.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "gpu/vram.h"
#include "gpu/widescreen/ws_linked_list.h"
#include "gpu/widescreen/ws_prepass.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/raster_clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_ports.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/fatal.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/trace/event_ring.h"

extern "C" {
uint64_t g_pollhack_vblank_count = 0;
}

// PSX_POLLHACK_VBLANK, read once: -1 not read yet.
static int regs_pollhack = -1;

static void regs_set_video_mode(uint32_t pal) {
    g_gpu.video_mode = pal & 1;
    psx_video_timing_set_pal(static_cast<int>(g_gpu.video_mode));
}

extern "C" void gpu_reset_state(int clear_vram) {
    gpu_ws()->reset_frame_state(gpu_frame_count() - 1000);
    if (clear_vram) {
        std::memset(gpu_get_vram_ptr(), 0, GPU_VRAM_BYTES);
        gpu_vram_dirty_mark_all();
    }
    gr_init(gpu_get_vram_ptr());
    // Settings and the presentation choices outlive a reset.
    GpuState kept = g_gpu;
    g_gpu = GpuState{};
    g_gpu.power_on_pal = kept.power_on_pal;
    g_gpu.queue.dma_model = kept.queue.dma_model;
    g_gpu.draw_timing = kept.draw_timing;
    g_gpu.screen_kind = kept.screen_kind;
    g_gpu.depth24_crop = kept.depth24_crop;
    g_gpu.present_pending = kept.present_pending;
    g_gpu.present_guard = kept.present_guard;
    gpu_timing_reset();
    g_gpu.gp0_next_source_addr = g_gpu.gp0_cmd_source_addr = 0xFFFFFFFFu;
    gr_set_dither(0);
    g_gpu.h_display_x1 = 0x200;
    g_gpu.h_display_x2 = 0xC00;
    g_gpu.v_display_y1 = 0x10;
    g_gpu.v_display_y2 = 0x100;
    regs_set_video_mode(0);
    g_gpu.display_disabled = 1;
    g_gpu.split_age_left = g_gpu.split_age_right = 255;
    gr_display_mode_changed();
}

static uint32_t regs_dma_model_from_env(void) {
    const char* value = env_switch_text("PSX_GPU_DMA_MODEL");
    if (!value || !value[0]) return 0;
    uint32_t model = 0;
    if (std::strcmp(value, "octoshock-2.2.2-vram-upload") == 0)
        model = 1;
    else if (std::strcmp(value, "octoshock-2.2.2-bounded-linked-list") == 0)
        model = 2;
    else if (std::strcmp(value, "octoshock-2.2.2-bounded-quad") == 0)
        model = 3;
    const char* route = env_switch_text("PSX_INPUT_ROUTE_FILE");
    if (model == 0 || !route || !route[0]) psx_fatal_halt("invalid source GPU configuration");
    return model;
}

extern "C" void gpu_init(void) {
    gpu_queue_select_model(regs_dma_model_from_env());
    gpu_timing_reset();
    source_gpu_runtime_set_dispatch_sink(gpu_source_dispatch);
    gr_source_texture_control(0, 0);
    gpu_reset_state(1);
    regs_set_video_mode(g_gpu.power_on_pal);
}

extern "C" void gpu_set_power_on_video_mode(int pal) {
    g_gpu.power_on_pal = pal ? 1 : 0;
    regs_set_video_mode(g_gpu.power_on_pal);
}

// Bit 31 reads 0 during the lines above the picture in interlaced 480-line mode.
static bool regs_field_bit_visible(void) {
    if (!(g_gpu.vertical_interlace && g_gpu.vres)) return true;
    uint64_t lines = g_gpu.video_mode ? 314 : 263;
    uint64_t limit = std::min<uint64_t>(g_gpu.v_display_y2, lines);
    uint64_t visible = g_gpu.v_display_y1 < limit ? limit - g_gpu.v_display_y1 : 0;
    return uint64_t(interrupts_get_cycles_since_vblank()) * lines >= uint64_t(g_psx_vblank_cycles) * (lines - visible);
}

static uint32_t regs_queue_status_bits(uint32_t stat) {
    const GpuCommandQueue& q = g_gpu.queue;
    stat &= ~(0xFu << 25);
    uint32_t busy;
    if (q.count == 0 && q.credit >= 0) {
        busy = g_gpu.gp0_state & ~2u;
        if (g_gpu.gp0_state == 0) stat |= 1u << 26;
    } else {
        busy = q.count | (g_gpu.gp0_state & ~2u);
    }
    if (!busy) stat |= 1u << 28;
    if (g_gpu.vram_read_active) stat |= 1u << 27;
    bool request = (g_gpu.dma_direction == 1 && q.count < 16) || (g_gpu.dma_direction == 2 && !busy) ||
                   (g_gpu.dma_direction == 3 && g_gpu.vram_read_active);
    if (request) stat |= 1u << 25;
    return stat;
}

static bool regs_pollhack_on(void) {
    if (regs_pollhack < 0) regs_pollhack = env_switch_starts("PSX_POLLHACK_VBLANK", '1') ? 1 : 0;
    return regs_pollhack != 0;
}

// What a GPUSTAT load answers now, apart from the load's count.
static uint32_t regs_gpustat_answer(void) {
    const GpuState& g = g_gpu;
    uint32_t stat = (g.texpage_x & 15) | (g.texpage_y & 1) << 4 | (g.semi_transparency & 3) << 5 |
                    (g.texpage_colors & 3) << 7 | (g.dither_enabled & 1) << 9 | (g.draw_to_display & 1) << 10 |
                    (g.set_mask_bit & 1) << 11 | (g.check_mask_bit & 1) << 12 | (g.interlace_field & 1) << 13 |
                    (g.reverse_flag & 1) << 14 | (g.texture_disable & 1) << 15 | (g.hres2 & 1) << 16 |
                    (g.hres1 & 3) << 17 | (g.vres & 1) << 19 | (g.video_mode & 1) << 20 |
                    (g.display_depth & 1) << 21 | (g.vertical_interlace & 1) << 22 | (g.display_disabled & 1) << 23 |
                    (g.irq1_flag & 1) << 24 | (g.dma_direction & 3) << 29;
    // Direction 3 (VRAM to CPU) requests exactly when VRAM data is ready to be read (bit 27).
    if (g.dma_direction == 3 ? g.vram_read_active != 0 : g.dma_direction != 0) stat |= 1u << 25;
    if (g.gp0_state == 0) stat |= 1u << 26;
    if (g.vram_read_active) stat |= 1u << 27;
    stat |= 1u << 28;
    uint32_t raster = 0;
    if (interrupts_raster_gpu_status(&raster)) {
        stat = (stat & ~(1u << 13)) | (raster & (1u << 31 | 1u << 13));
    } else if ((g.lcf & 1) && regs_field_bit_visible()) {
        stat |= 1u << 31;
    }
    if (source_gpu_runtime_active()) {
        stat = (stat & ~(0xFu << 25)) | source_gpu_runtime_status_bits();
    } else if (g.queue.dma_model != 0) {
        stat = regs_queue_status_bits(stat);
    }
    return stat;
}

extern "C" uint32_t gpu_read_gpustat(void) {
    if (++g_gpu.gpustat_reads >= 1000) {
        g_gpu.gpustat_reads = 0;
        if (regs_pollhack_on()) {
            g_pollhack_vblank_count++;
            g_gpu.lcf ^= 1;
            psx_irq_raise(PSX_IRQ_VBLANK, 0);
            event_ring_record_aux(10, 16, 0xFFFFFFFFu);
        }
    }
    return regs_gpustat_answer();
}

// Between device events GPUSTAT changes only by the CPU's stores, except where the answer follows
// time of its own: the raster status model's line bits, the reference model's and the queue model's
// request bits, the field bit of a 480-line frame that shows below the lines above the picture (it
// stays once shown), and the read-count's vertical blank of the poll workaround.
extern "C" uint32_t gpu_gpustat_poll_steady(uint32_t answer) {
    const GpuState& g = g_gpu;
    if (regs_pollhack_on() || interrupts_raster_status_model_active() || source_gpu_runtime_active() ||
        g.queue.dma_model != 0)
        return 0;
    if ((g.lcf & 1) && !regs_field_bit_visible()) return 0;
    return regs_gpustat_answer() == answer ? 0xFFFFFFFFu : 0;
}

extern "C" void gpu_gpustat_polls_skipped(uint64_t loads) {
    if (loads == 0) return;
    uint64_t reads = g_gpu.gpustat_reads;
    // A count at or past the limit (a loaded state's) starts over at the first load.
    if (reads >= 1000) {
        reads = 0;
        --loads;
    }
    g_gpu.gpustat_reads = static_cast<uint32_t>((reads + loads) % 1000);
}

// One pixel of the VRAM-to-CPU transfer, then the cursor moves on; the transfer ends after the last one.
static uint16_t regs_read_pixel(void) {
    GpuState& g = g_gpu;
    uint16_t pixel = gr_vram_read((g.vram_read_x + g.vram_read_col) & 1023, (g.vram_read_y + g.vram_read_row) & 511);
    if (++g.vram_read_col == g.vram_read_w) {
        if (g.vram_read_row + 1 == g.vram_read_h) {
            g.vram_read_active = 0;
        } else {
            g.vram_read_row++;
            g.vram_read_col = 0;
        }
    }
    return pixel;
}

extern "C" uint32_t gpu_read_gpuread(void) {
    if (!g_gpu.vram_read_active) return g_gpu.gpuread_latch;
    source_gpu_runtime_read();
    uint32_t low = regs_read_pixel();
    uint32_t high = regs_read_pixel();
    uint32_t word = low | high << 16;
    gpu_history_read_word(word, !g_gpu.vram_read_active);
    g_gpu.gpuread_data_last = word;
    return word;
}

// Whether the next GPUREAD load changes nothing but the read-back cursor, so it need not bring the
// devices to the present: no transfer is open, or the word is not its last (which restarts the
// command queue) and the reference model, which counts the words in time, is off.
extern "C" int gpu_gpuread_moves_only_cursor(void) {
    const GpuState& g = g_gpu;
    if (!g.vram_read_active) return 1;
    if (source_gpu_runtime_active() || g.vram_read_col >= g.vram_read_w || g.vram_read_row >= g.vram_read_h) return 0;
    uint32_t rows_after = uint32_t{g.vram_read_h} - g.vram_read_row - 1u;
    uint32_t pixels_left = rows_after * g.vram_read_w + (g.vram_read_w - g.vram_read_col);
    return pixels_left > 2 ? 1 : 0;
}

static void regs_info_request(uint32_t word) {
    const GpuState& g = g_gpu;
    uint32_t d = g.gpuread_data_last;
    uint32_t answer;
    switch (word & 15) {
    case 2: answer = (g.texture_window_value & 0xFFFFF) | (d & 0xFFF00000u); break;
    case 3:
        answer = (static_cast<uint32_t>(g.draw_area_left) | static_cast<uint32_t>(g.draw_area_top) << 10) |
                 (d & 0xFFF00000u);
        break;
    case 4:
        answer = (static_cast<uint32_t>(g.draw_area_right) | static_cast<uint32_t>(g.draw_area_bottom) << 10) |
                 (d & 0xFFF00000u);
        break;
    case 5:
        answer = (static_cast<uint32_t>(g.draw_offset_x) & 0x7FF) | (static_cast<uint32_t>(g.draw_offset_y) & 0x7FF) << 11 |
                 (d & 0xFFC00000u);
        break;
    case 7: answer = 2; break;
    case 8: answer = 0; break;
    default: return;
    }
    g_gpu.gpuread_latch = g_gpu.gpuread_data_last = answer;
}

static void regs_display_area(uint32_t word) {
    GpuState& g = g_gpu;
    g.display_area_x = word & 0x3FF;
    g.display_area_y = (word >> 10) & 0x1FF;
    int32_t x = static_cast<int32_t>(g.display_area_x);
    int32_t* history = g.display_x_history;
    if (std::find(history, history + g.display_x_history_count, x) == history + g.display_x_history_count) {
        if (g.display_x_history_count == 4) {
            std::memmove(history, history + 1, 3 * sizeof history[0]);
            g.display_x_history_count = 3;
        }
        history[g.display_x_history_count++] = x;
    }
    gpu_timeline_note(2, g.display_area_x, g.display_area_y);
}

static void regs_vertical_range(uint32_t word) {
    GpuState& g = g_gpu;
    g.v_display_y1 = word & 0x3FF;
    g.v_display_y2 = (word >> 10) & 0x3FF;
    uint32_t height = g.v_display_y1 > g.v_display_y2 ? 0 : g.v_display_y2 - g.v_display_y1;
    if (g.display_depth && g.prev_display_height && height != g.prev_display_height) {
        g.depth24_span = 0;
        g.present_hold = 3;
    }
    if (g.v_display_y1 < g.v_display_y2) g.prev_display_height = height;
}

static void regs_display_mode(uint32_t word) {
    GpuState& g = g_gpu;
    g.hres1 = word & 3;
    g.vres = (word >> 2) & 1;
    regs_set_video_mode((word >> 3) & 1);
    uint32_t depth = (word >> 4) & 1;
    if (depth != g.display_depth) {
        g.depth24_span = 0;
        std::memset(g.movie_rows, 0, sizeof g.movie_rows);
        g.movie_latch = 0;
    }
    g.display_depth = depth;
    g.vertical_interlace = (word >> 5) & 1;
    if (!g.vertical_interlace) g.interlace_field = 0;
    g.hres2 = (word >> 6) & 1;
    g.reverse_flag = (word >> 7) & 1;
    gr_display_mode_changed();
}

static void regs_reset_command_buffer(void) {
    GpuState& g = g_gpu;
    if (g.gp0_state == 2) gr_vram_upload_set_open(0);
    g.gp0_state = 0;
    g.gp0_words_collected = g.gp0_words_needed = 0;
    g.vram_write_remaining = 0;
    uint64_t now = psx_get_cycle_count();
    g.draw_credit = 0;
    g.busy_until = g.last_charge = now;
    if (g.queue.dma_model != 0) {
        g.queue.throttle = 0;
        g.queue.second_cost = 0;
        g.queue.count = 0;
        g.queue.credit = 0;
        g.queue.clock = now;
    }
}

extern "C" void gpu_write_gp1(uint32_t word) {
    source_gpu_runtime_gp1(word);
    interrupts_raster_gp1(word);
    if (g_gpu.queue.dma_model != 0 && (word & 0x3E000000u) == 0) gpu_timing_reset();
    uint32_t command = (word >> 24) & 0x3F;
    switch (command) {
    case 0x00: gpu_reset_state(0); break;
    case 0x01: regs_reset_command_buffer(); break;
    case 0x02: g_gpu.irq1_flag = 0; break;
    case 0x03:
        if ((word & 1) && !g_gpu.display_disabled && gpu_ws()->clear_reveal() && gpu_ws()->mode() == WS_MODE_NATIVE_WIDE)
            for (uint32_t i = 0; i < g_gpu.display_x_history_count; i++)
                gr_wide_clear_margins(g_gpu.display_x_history[i], 0, 512, 0, 3);
        g_gpu.display_disabled = word & 1;
        break;
    case 0x04: g_gpu.dma_direction = word & 3; break;
    case 0x05: regs_display_area(word); break;
    case 0x06:
        g_gpu.h_display_x1 = word & 0xFFF;
        g_gpu.h_display_x2 = (word >> 12) & 0xFFF;
        break;
    case 0x07: regs_vertical_range(word); break;
    case 0x08: regs_display_mode(word); break;
    default:
        if (command >= 0x10 && command <= 0x1F) {
            regs_info_request(word);
        } else {
            char message[96];
            std::snprintf(message, sizeof message, "GPU GP1 unknown command 0x%02X (word 0x%08X)", command, word);
            psx_fatal_halt(message);
        }
        break;
    }
}

extern "C" void gpu_register_runtime_hooks(void) {
    static const PsxGpuHooks hooks = {
        gpu_read_gpustat,
        gpu_read_gpuread,
        gpu_write_gp1,
        gpu_write_gp0,
        gpu_set_gp0_source,
        gpu_vblank_tick,
        gpu_queue_cycles_to_event,
        gpu_queue_service,
        source_gpu_runtime_cycles_to_event,
        source_gpu_runtime_advance,
        gpu_video_standard_is_pal,
        gpu_display_is_interlaced,
        source_gpu_runtime_cycles_to_slice_deadline,
        gpu_gpuread_moves_only_cursor,
        gpu_gpustat_poll_steady,
        gpu_gpustat_polls_skipped,
    };
    psx_devices_register_gpu(&hooks);

    // Channel 2's side: queue space, the linked-list rank and the widescreen prepass and list checks.
    static const PsxDmaGpuPort dma_port = {
        gpu_queue_has_space,
        gpu_set_gp0_linked_list_node,
        gpu_ws_begin_linked_list,
        gpu_ws_end_linked_list,
        gpu_ws_prepass_linked_list,
        gpu_ws_validate_linked_list_header,
        gpu_ws_validate_linked_list_node,
        gpu_gp0_block_space,
        gpu_write_gp0_block,
        gpu_ws_restore_linked_list_rank,
        gpu_dma_source_ll_ready,
        gpu_dma_vram_upload_words,
    };
    dma_register_gpu_port(&dma_port);
}

extern "C" void gpu_registers_reset_for_test(void) {
    regs_pollhack = -1;
    g_pollhack_vblank_count = 0;
}
