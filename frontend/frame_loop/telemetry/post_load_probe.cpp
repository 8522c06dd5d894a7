// Post-load probe, on the emulation thread. Figures no one keeps until their counters are built
// (the OpenGL present probe, vblank acknowledgements, interrupt-check paths, scheduler advance and
// idle-skip counts) print as 0.
#include "frontend/frame_loop/telemetry/post_load_probe.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "devices/cdrom/cdrom.h"
#include "frontend/startup/reports/crash_trace.h"
#include "gpu/display.h"
#include "gpu/diagnostics/gpu_stats.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_clock.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"

namespace {

constexpr int kProbeVblanks = 300;
constexpr int kTableSize = 8;

struct PcTable {
    uint32_t pc[kTableSize];
    uint32_t count[kTableSize];
    int used;
};

int s_countdown = 0;
int s_probe = 0;
uint64_t s_last_gp0 = 0;
uint64_t s_gp0_total = 0;
uint64_t s_last_ms = 0;
bool s_stalled = false;
int s_stall_vblanks = 0;
PcTable s_stall_pcs = {};
PcTable s_live_pcs = {};

// A full table ignores new PCs; counts stop at 0xFFFFFFFF.
void table_add(PcTable& t, uint32_t pc) {
    for (int i = 0; i < t.used; ++i) {
        if (t.pc[i] == pc) {
            if (t.count[i] != 0xFFFFFFFFu) ++t.count[i];
            return;
        }
    }
    if (t.used == kTableSize) return;
    t.pc[t.used] = pc;
    t.count[t.used] = 1;
    ++t.used;
}

void table_print(const char* name, const PcTable& t, const char* why) {
    if (t.used == 0) return;
    std::fprintf(stderr, "post_load_probe %s (%s):", name, why);
    for (int i = 0; i < t.used; ++i) std::fprintf(stderr, " 0x%08X\u00d7%u", t.pc[i], t.count[i]);
    std::fprintf(stderr, "\n");
}

void tables_print(const char* why) {
    table_print("stall_pcs", s_stall_pcs, why);
    table_print("live_pcs", s_live_pcs, why);
}

struct CpuView {
    uint32_t live, ra, sr, cause;
};

CpuView cpu_view() {
    const CPUState* cpu = psx_crash_trace_cpu();
    if (!cpu) return CpuView{};
    return CpuView{cpu->pc, cpu->r[31], cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE]};
}

}  // namespace

extern "C" void post_load_probe_arm(void) {
    const char* v = env_switch_text("PSX_POST_LOAD_PROBE");
    if (!v || v[0] != '1') return;
    s_countdown = kProbeVblanks;
    s_probe = 0;
    s_last_gp0 = gpu_get_gp0_count();
    s_gp0_total = 0;
    s_last_ms = psx_host_mono_ms();
    s_stalled = false;
    s_stall_vblanks = 0;
    s_stall_pcs = PcTable{};
    s_live_pcs = PcTable{};
    std::fprintf(stderr, "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
}

extern "C" void post_load_probe_tick(int turbo, int reached) {
    if (s_countdown <= 0) return;
    --s_countdown;
    ++s_probe;
    const uint64_t gp0 = gpu_get_gp0_count();
    const uint64_t gp0_delta = gp0 - s_last_gp0;
    s_last_gp0 = gp0;
    s_gp0_total += gp0_delta;
    const uint64_t now_ms = psx_host_mono_ms();
    const double host_ms = double(now_ms - s_last_ms);
    s_last_ms = now_ms;
    const CpuView cpu = cpu_view();
    const uint32_t irq_pc = 0;  // no last interrupt-check PC until the interrupt-check statistics are built
    const uint32_t resume = psx_compiled_irq_resume_pc();
    const uint32_t func = g_debug_current_func_addr;
    const bool stalled_now = gp0_delta == 0;
    if (stalled_now) {
        ++s_stall_vblanks;
        s_stalled = true;
        table_add(s_stall_pcs, irq_pc != 0 ? irq_pc : resume);
        table_add(s_stall_pcs, func);
        table_add(s_live_pcs, cpu.live);
    } else if (s_stalled) {
        std::fprintf(stderr,
                     "post_load_probe STALL_END at #%d after %d vblanks (irq_pc=0x%08X resume=0x%08X func=0x%08X "
                     "live=0x%08X ra=0x%08X unit=%d disp=%d)\n",
                     s_probe, s_stall_vblanks, irq_pc, resume, func, cpu.live, cpu.ra, g_call_unit_depth,
                     g_psx_dispatch_depth);
        tables_print("end");
        s_stalled = false;
        s_stall_vblanks = 0;
        s_stall_pcs = PcTable{};
        s_live_pcs = PcTable{};
    }
    if (s_probe <= 32 || s_probe % 15 == 0 || stalled_now || s_countdown == 0) {
        GpuDisplayInfo d{};
        gpu_get_display_info(&d);
        std::fprintf(
            stderr,
            "post_load_probe #%d: live=0x%08X ra=0x%08X irq_pc=0x%08X resume=0x%08X func=0x%08X store=0x%08X "
            "idle=0x%08X unit=%d disp=%d turbo=%d reached=%d swap=%llu skip=%llu dirty_marks=%llu force=%d "
            "rect_dirty=%d fb=%ux%u@(%u,%u) dis=%d d24=%d gp0=%llu cd(pend=%d cmd=0x%02X dly=%d read=%d rdly=%d "
            "xa=%d wait=%d boost=%d) exc=%d cool=%d istat=0x%X imask=0x%X vb(r=%llu d=%llu a=%llu) tcb=0x%08X "
            "gp9f8=%d gpA48=%d dirty_blks=%llu dins=%llu dpump=%llu stores=%llu sr=0x%08X iec=%d im2=%d "
            "cause=0x%08X cyc=%llu host_ms=%.2f chk(e=%llu fsr=%llu fn=%llu mid=%llu eval=%llu irq=%llu) "
            "ci(unit=%llu supp=%llu none=%llu sr=%llu deliv=%llu enter=%llu) adv(n=%llu sum=%llu max=%u svc=%llu) "
            "idle_skip(n=%llu cyc=%llu) hz(n=%llu cyc=%llu)\n",
            s_probe, cpu.live, cpu.ra, irq_pc, resume, func, g_debug_last_store_pc, 0u, g_call_unit_depth,
            g_psx_dispatch_depth, turbo, reached, 0ull, 0ull, 0ull, 0, 0, d.width, d.height, d.x, d.y,
            d.disabled ? 1 : 0, d.depth24 ? 1 : 0, (unsigned long long)gp0, 0, 0u, 0, 0, 0, 0,
            cdrom_savestate_cd_wait_active(), cdrom_savestate_boost_vblanks_remaining(), 0, 0, i_stat, i_mask,
            0ull, 0ull, 0ull, 0u, 0, 0, 0ull, 0ull, 0ull, 0ull, cpu.sr, int(cpu.sr & 1u), int((cpu.sr >> 10) & 1u),
            cpu.cause, (unsigned long long)psx_get_cycle_count(), host_ms, 0ull, 0ull, 0ull, 0ull, 0ull, 0ull, 0ull,
            0ull, 0ull, 0ull, 0ull, 0ull, 0ull, 0ull, 0u, 0ull, 0ull, 0ull, 0ull, 0ull);
    }
    if (s_countdown == 0) {
        if (s_stalled) tables_print("done-still-stalled");
        std::fprintf(stderr, "post_load_probe DONE: n=%d swap_tot=%llu skip_tot=%llu dirty_tot=%llu gp0_tot=%llu\n",
                     s_probe, 0ull, 0ull, 0ull, (unsigned long long)s_gp0_total);
    }
}

extern "C" void post_load_probe_reset(void) {
    s_countdown = 0;
    s_probe = 0;
    s_stalled = false;
    s_stall_vblanks = 0;
    s_stall_pcs = PcTable{};
    s_live_pcs = PcTable{};
}
