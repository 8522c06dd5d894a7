// Vertical blank: the per-field work of the GPU, the frame presenter and the deferred present.
#include "gpu/gp0/gp0_internal.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/gpu_state.h"
#include "gpu/diagnostics/gpu_timeline.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"

static void (*vblank_callback)(void) = nullptr;
static uint32_t deferred_present_skip_pcs[2] = {0, 0};

extern "C" void gpu_set_vblank_callback(void (*callback)(void)) { vblank_callback = callback; }

// Split-screen sighting: ages count frames since each half of the display was last drawn separately.
static void vblank_split_ages(void) {
    GpuState& g = g_gpu;
    if ((g.split_noted_w || g.split_noted_h) &&
        (g.split_noted_w != g.split_remembered_w || g.split_noted_h != g.split_remembered_h)) {
        g.split_age_left = g.split_age_right = 255;
        g.split_remembered_w = g.split_noted_w;
        g.split_remembered_h = g.split_noted_h;
    }
    g.split_age_left = g.split_seen_left ? 0 : static_cast<uint8_t>(g.split_age_left == 255 ? 255 : g.split_age_left + 1);
    g.split_age_right = g.split_seen_right ? 0 : static_cast<uint8_t>(g.split_age_right == 255 ? 255 : g.split_age_right + 1);
    g.split_noted_w = g.split_noted_h = 0;
    g.split_seen_left = g.split_seen_right = 0;
}

extern "C" void gpu_vblank_tick(void) {
    GpuState& g = g_gpu;
    g.lcf ^= 1;
    gpu_timeline_note(1, g.lcf, 0);
    if (g.vertical_interlace) g.interlace_field = g.lcf ^ 1;
    g.hold_tick = g.present_hold > 0;
    if (g.present_hold > 0) g.present_hold--;
    if (g_doff_cnt_this > 0) {
        g_doff_min_last = g_doff_min_this;
        g_doff_max_last = g_doff_max_this;
        g_doff_cnt_last = g_doff_cnt_this;
    }
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = -0x7FFFFFFF;
    g_doff_cnt_this = 0;
    vblank_split_ages();
    g.gpustat_reads = 0;
    gpu_mod_on_vblank();
    psx_irq_raise(PSX_IRQ_VBLANK, 0);
    if (!vblank_callback) return;
    if (gpu_present_deferred())
        g.present_pending = 1;
    else
        vblank_callback();
}

extern "C" void gpu_vblank_set_deferred_present_skip_pcs_for_test(uint32_t first, uint32_t second) {
    deferred_present_skip_pcs[0] = first;
    deferred_present_skip_pcs[1] = second;
}

static bool deferred_present_skip_pc(uint32_t pc) {
    return pc != 0 && (pc == deferred_present_skip_pcs[0] || pc == deferred_present_skip_pcs[1]);
}

// During netplay the guest stands at one of the title's skip PCs: the resume PC, else the last
// check's PC, else (neither known) the rollback's sticky block PC.
static bool netplay_at_skip_pc(void) {
    if (!gpu_netplay_active()) return false;
    const uint32_t resume = psx_compiled_irq_resume_pc();
    const uint32_t pc = resume != 0 ? resume : psx_last_irq_check_pc();
    return pc != 0 ? deferred_present_skip_pc(pc) : deferred_present_skip_pc(gpu_netplay_sticky_block_pc());
}

extern "C" void gpu_vblank_flush_present(void) {
    GpuState& g = g_gpu;
    if (g.present_guard || !g.present_pending || psx_get_in_exception() || gpu_hold_present_for_card()) return;
    if (netplay_at_skip_pc()) return;
    g.present_guard = 1;
    while (g.present_pending) {
        g.present_pending = 0;
        if (!vblank_callback) break;
        vblank_callback();
    }
    g.present_guard = 0;
}

extern "C" void gpu_vblank_arm_deferred_present(void) { g_gpu.present_pending = 1; }
extern "C" int gpu_vblank_present_pending(void) { return g_gpu.present_pending; }

extern "C" void gpu_vblank_clear_deferred_present(void) {
    g_gpu.present_pending = 0;
    g_gpu.present_guard = 0;
}

extern "C" void gpu_vblank_release_present_flush_guard(void) { g_gpu.present_guard = 0; }
