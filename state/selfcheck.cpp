// Determinism self-check: configuration, the window state machine, snapshot and load at safe
// points, the re-simulation passes with their comparisons, and the per-window report.
#include "state/selfcheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devices/input/pads/pad_apply.h"
#include "devices/spu/spu_cd_audio.h"
#include "gpu/display.h"
#include "gpu/gpu_registers.h"
#include "runtime/bios/guest_threads.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/host_frame.h"
#include "runtime/clock/idle_skip.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/exceptions/irq_context.h"
#include "runtime/exceptions/snapshot_safety.h"
#include "runtime/interpreter/interp_checkpoint.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/fntrace.h"
#include "runtime/trace/lockstep.h"
#include "state/savestates/boot_state.h"
#include "state/netplay.h"
#include "state/netplay_digest.h"
#include "state/savestates/savestate_requests.h"
#include "state/selfcheck_mash.h"

namespace {

constexpr uint32_t kMaxSpan = 120;
constexpr uint32_t kFirstWindow = 900;
constexpr uint32_t kDeadlineFrames = 10;

struct PadRecord {
    uint16_t buttons;
    uint8_t sticks[4];
    uint8_t type;
    uint8_t valid;
};

struct SelfcheckRow {
    PadRecord pads[8];
    CoreDigestParts core;
    uint32_t av, aux, cd, spad, dma;
    SioDigestParts sio;
};
static_assert(sizeof(SelfcheckRow) == 132, "a row is 132 bytes");

// Registers and timing of one reference frame (or of the post-load baseline).
struct FrameRegs {
    uint32_t r[32];
    uint64_t cycles;
    uint32_t csv;
    uint32_t pc;
    uint64_t host_frame;
};

struct Config {
    uint32_t interval = 600;
    uint32_t span = 32;
    uint32_t fault = 0;
    uint32_t prime = 1;
};

struct Selfcheck {
    int state = 0;
    CPUState* cpu = nullptr;
    uint32_t integrity = 0, entry = 0;
    Config config;
    uint32_t boundary = 0, next_window = kFirstWindow, window = 0, deadline = 0;
    uint32_t snap_boundary = 0, snap_csv = 0;
    uint64_t snap_host_frame = 0;
    uint8_t* snap = nullptr;
    size_t snap_size = 0;
    uint32_t index = 0;
    int pass = 0;
    uint32_t warm_left = 0;
    bool warming = false;
    bool load_at_present = false;
    uint32_t passed = 0, failed = 0;
    uint32_t cold = 0, cold_first = 0, warm = 0, warm_first = 0;
    uint32_t drift = 0, drift_first = 0;
    char drift_parts[128] = "";
    PadRecord pads[8] = {};
    SelfcheckRow baseline = {};
    FrameRegs baseline_regs = {};
    SelfcheckRow recording[kMaxSpan];
    SelfcheckRow reference[kMaxSpan];
    FrameRegs reference_regs[kMaxSpan];
};

Selfcheck s;
SelfcheckHostHooks s_hooks = {};
void (*s_resume)(uint32_t pc) = nullptr;

// Unsigned decimal; `fallback` when unset, empty or not a number.
uint32_t env_u32(const char* name, uint32_t fallback) {
    const char* text = env_switch_text(name);
    if (text == nullptr || text[0] < '0' || text[0] > '9') return fallback;
    const unsigned long long v = std::strtoull(text, nullptr, 10);
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
}

uint32_t clamp(uint32_t v, uint32_t low_below, uint32_t low, uint32_t high) {
    return v < low_below ? low : v > high ? high : v;
}

void resume(uint32_t pc) {
    if (s_resume != nullptr) {
        s_resume(pc);
    } else {
        psx_scheduler_resume_at(pc);
    }
}

void take_row(SelfcheckRow* row) {
    CPUState copy = *s.cpu;
    copy.pc = 0;
    netplay_core_digest_parts(&copy, &row->core);
    row->av = netplay_av_digest();
    row->aux = netplay_aux_digest();
    row->cd = netplay_cdrom_digest();
    row->spad = netplay_spad_digest();
    row->dma = netplay_dma_digest();
    netplay_sio_digest_parts(&row->sio);
}

void take_regs(FrameRegs* regs) {
    std::memcpy(regs->r, s.cpu->r, sizeof regs->r);
    regs->cycles = psx_cycle_count;
    regs->csv = interrupts_get_cycles_since_vblank();
    regs->pc = s.cpu->pc;
    regs->host_frame = psx_host_frame_count();
}

// Names the differing parts joined by ","; the number of differing parts.
int sc_diff_parts(const SelfcheckRow& a, const SelfcheckRow& b, char* text, size_t size) {
    const struct {
        const char* name;
        uint32_t x, y;
    } parts[] = {{"cpu", a.core.cpu, b.core.cpu},       {"clk", a.core.clock, b.core.clock},
                 {"tim", a.core.timers, b.core.timers}, {"ram", a.core.ram, b.core.ram},
                 {"dirty", a.core.dirty, b.core.dirty}, {"av", a.av, b.av},
                 {"aux", a.aux, b.aux},                 {"cd", a.cd, b.cd},
                 {"spad", a.spad, b.spad},              {"dma", a.dma, b.dma},
                 {"sioR", a.sio.part[0], b.sio.part[0]}, {"sioP", a.sio.part[1], b.sio.part[1]},
                 {"sioM", a.sio.part[2], b.sio.part[2]}, {"sioT", a.sio.part[3], b.sio.part[3]}};
    int n = 0;
    size_t used = 0;
    if (size > 0) text[0] = '\0';
    for (const auto& p : parts) {
        if (p.x == p.y) continue;
        const int w = std::snprintf(text + used, size - used, "%s%s", n > 0 ? "," : "", p.name);
        if (w > 0) used = used + size_t(w) < size ? used + size_t(w) : size - 1;
        ++n;
    }
    return n;
}

void sc_dump_gpr_diff(const char* label, const uint32_t* expected, const uint32_t* now) {
    char items[12 * 24] = "";
    size_t used = 0;
    int n = 0;
    bool more = false;
    for (int i = 0; i < 32; ++i) {
        if (expected[i] == now[i]) continue;
        if (n == 12) {
            more = true;
            break;
        }
        used += size_t(std::snprintf(items + used, sizeof items - used, "%sr%d=%08x/%08x", n > 0 ? " " : "", i,
                                     expected[i], now[i]));
        ++n;
    }
    std::fprintf(stderr, "psxzorv: selfcheck %s gpr_diff n=%d %s%s\n", label, n, n > 0 ? items : "(none)",
                 more ? " ..." : "");
}

void release_window() {
    std::free(s.snap);
    s.snap = nullptr;
    s.snap_size = 0;
    s.load_at_present = false;
    s.warming = false;
    overlay_loader_set_load_freeze(0);
}

void cancel(const char* reason) {
    std::fprintf(stderr, "psxzorv: selfcheck win#%u aborted (%s)\n", s.window, reason);
    release_window();
    s.state = 1;
    s.next_window = s.boundary + s.config.interval;
}

void make_load_pending() {
    s.state = 4;
    s.load_at_present = true;
    s.deadline = s.boundary + kDeadlineFrames;
}

void sc_report() {
    char drift[200];
    if (s.drift > 0) {
        std::snprintf(drift, sizeof drift, "restore-drift %u/%u (first idx=%u parts=%s)", s.drift, s.config.span,
                      s.drift_first, s.drift_parts);
    } else {
        std::snprintf(drift, sizeof drift, "restore-drift 0/%u", s.config.span);
    }
    if (s.warm > 0) {
        ++s.failed;
        std::fprintf(stderr,
                     "psxzorv: selfcheck win#%u FAIL warm-resim(#2vs#3) mismatched=%u/%u first_idx=%u; cold(#1vs#2) "
                     "mismatched=%u/%u first_idx=%u; %s (pass=%u fail=%u)",
                     s.window, s.warm, s.config.span, s.warm_first, s.cold, s.config.span, s.cold_first, drift, s.passed,
                     s.failed);
    } else {
        ++s.passed;
        std::fprintf(stderr,
                     "psxzorv: selfcheck win#%u PASS warm-resim(#2vs#3) %u/%u; cold(#1vs#2) mismatched=%u/%u; %s "
                     "(pass=%u fail=%u)",
                     s.window, s.config.span - s.warm, s.config.span, s.cold, s.config.span, drift, s.passed, s.failed);
    }
    if (selfcheck_mash_enabled()) std::fprintf(stderr, " mash_edges=%u", selfcheck_mash_changes());
    std::fputc('\n', stderr);
}

// A usable snapshot PC: aligned, dispatchable, no exception vector, in the BIOS or in guest RAM
// above the first 4 KiB.
bool snap_pc_usable(uint32_t pc) {
    if ((pc & 3) != 0 || !psx_is_dispatchable(pc) || pc == 0xBFC00180u || (pc & ~0x83u) == 0x80000000u) return false;
    if (pc >= 0xBFC00000u && pc <= 0xBFCFFFFFu) return true;
    const uint32_t phys = pc & 0x1FFFFFFCu;
    return phys >= 4096 && phys < memory_get_ram_bytes();
}

void snapshot(CPUState* cpu, uint32_t hint) {
    const uint32_t candidates[] = {hint, psx_last_irq_check_pc(), psx_compiled_irq_resume_pc(), cpu->r[31], cpu->pc};
    uint32_t pc = 0;
    for (uint32_t c : candidates) {
        if (snap_pc_usable(c)) {
            pc = c;
            break;
        }
    }
    if (pc == 0) return;
    CPUState copy = *cpu;
    copy.pc = pc;
    if (!boot_state_save_buffer_raw(&copy, s.integrity, s.entry, &s.snap, &s.snap_size)) {
        cancel("snap save failed");
        return;
    }
    s.snap_boundary = s.boundary;
    s.snap_csv = interrupts_get_cycles_since_vblank();
    s.snap_host_frame = psx_host_frame_count();
    s.state = 3;
    std::fprintf(stderr,
                 "psxzorv: selfcheck win#%u snap boundary=%u pc=0x%08x bytes=%zu span=%u csv=%u host_f=%llu%s\n",
                 s.window, s.snap_boundary, pc, s.snap_size, s.config.span, s.snap_csv,
                 static_cast<unsigned long long>(s.snap_host_frame), pc != hint ? " (picked)" : "");
    cpu->pc = pc;
    resume(pc);
}

// Compares the digests right after a load with the first pass's.
void post_load_compare(const SelfcheckRow& now, const FrameRegs& regs) {
    char parts[128];
    const int n = sc_diff_parts(s.baseline, now, parts, sizeof parts);
    const FrameRegs& b = s.baseline_regs;
    std::fprintf(stderr,
                 "psxzorv: selfcheck win#%u replay#%d begin pc=0x%08x span=%u post_load %s parts=%s core=%08x/%08x "
                 "ram=%08x/%08x cpu=%08x/%08x clk=%08x/%08x cyc=%llu/%llu host_f=%llu/%llu ovl=%d freeze=%d\n",
                 s.window, s.pass, regs.pc, s.config.span, n > 0 ? "MISMATCH" : "MATCH", n > 0 ? parts : "-",
                 s.baseline.core.combined, now.core.combined, s.baseline.core.ram, now.core.ram, s.baseline.core.cpu,
                 now.core.cpu, s.baseline.core.clock, now.core.clock, static_cast<unsigned long long>(b.cycles),
                 static_cast<unsigned long long>(regs.cycles), static_cast<unsigned long long>(b.host_frame),
                 static_cast<unsigned long long>(regs.host_frame), overlay_loader_registered_count(),
                 overlay_loader_load_frozen());
    char label[48];
    const bool regs_differ = std::memcmp(b.r, regs.r, sizeof b.r) != 0;
    if (n > 0 || regs_differ) {
        std::snprintf(label, sizeof label, n > 0 ? "win#%u post_load" : "win#%u post_load_gpr", s.window);
        sc_dump_gpr_diff(label, b.r, regs.r);
    }
    if (b.pc != regs.pc) {
        std::fprintf(stderr, "psxzorv: selfcheck win#%u post_load PC 0x%08x vs 0x%08x\n", s.window, b.pc, regs.pc);
    }
}

// The machine's diagnostic counters just before a load. Kernel-bless counts are not kept by this
// program: 0.
void ambient_pre_line(const char* via) {
    std::fprintf(stderr,
                 "psxzorv: selfcheck win#%u load ambient pre pass=%d via=%s dirty_resume=%08x irq_resume=%08x "
                 "irq_chk_pc=%08x irq_chk_cyc=%llu tot_chk=%llu fast_m=%u code_gen=%u stores=%llu irqctx=%llu "
                 "ls_sup=%d ls_mode=%d idle_skip=%d ovl=%d txt_div=%u kb_clean=%llu kb_mism=%llu\n",
                 s.window, s.warming ? 0 : s.pass + 1, via, dirty_ram_checkpoint_pc(0), psx_compiled_irq_resume_pc(),
                 psx_last_irq_check_pc(), static_cast<unsigned long long>(psx_last_irq_check_cycle()),
                 static_cast<unsigned long long>(psx_interrupt_total_checks()), psx_interrupt_fast_maintenance(),
                 g_dirty_ram_code_gen, static_cast<unsigned long long>(g_guest_store_count),
                 static_cast<unsigned long long>(g_irqctx_seq), int(g_ls_suppress_record), int(g_ls_mode),
                 psx_idle_skip_is_enabled(), overlay_loader_registered_count(), dirty_ram_text_diverged_pages(), 0ull,
                 0ull);
}

// Loads the snapshot for the next pass; restarts the guest at its PC on success. A failed load
// puts the machine back from a rollback copy.
void sc_do_load(const char* via) {
    if (s.cpu == nullptr) return cancel("load with null cpu");
    if (s.snap == nullptr) return cancel("no snap blob");
    s.load_at_present = false;
    ambient_pre_line(via);
    uint8_t* rollback = nullptr;
    size_t rollback_size = 0;
    if (!boot_state_save_buffer_raw(s.cpu, s.integrity, s.entry, &rollback, &rollback_size)) {
        return cancel("snap load failed");
    }
    if (!boot_state_load_buffer(s.snap, s.snap_size, s.integrity, s.entry, s.cpu)) {
        boot_state_load_buffer_quiet(rollback, rollback_size, s.integrity, s.entry, s.cpu);
        std::free(rollback);
        return cancel("snap load failed");
    }
    std::free(rollback);
    psx_cycles_resync_after_restore();
    interrupts_resync_after_restore();
    interrupts_set_cycles_since_vblank(s.snap_csv);
    psx_host_frame_counter_set(s.snap_host_frame);
    overlay_loader_clear_lazy_miss();
    spu_cd_audio_reset();
    if (s_hooks.snap_loaded != nullptr) s_hooks.snap_loaded();
    gpu_vblank_release_present_flush_guard();
    gpu_vblank_clear_deferred_present();
    s.index = 0;
    s.state = 5;
    if (s.warming) {
        std::fprintf(stderr, "psxzorv: selfcheck win#%u ambient-prime begin pc=0x%08x span=%u via=%s\n", s.window,
                     s.cpu->pc, s.config.span, via);
    } else {
        ++s.pass;
        SelfcheckRow now = {};
        FrameRegs regs = {};
        take_row(&now);
        take_regs(&regs);
        if (s.pass == 1) {
            s.cold = s.cold_first = s.warm = s.warm_first = s.drift = s.drift_first = 0;
            s.drift_parts[0] = '\0';
            s.baseline = now;
            s.baseline_regs = regs;
            std::fprintf(stderr,
                         "psxzorv: selfcheck win#%u replay#1 begin pc=0x%08x span=%u post_load core=%08x ram=%08x "
                         "cpu=%08x clk=%08x cyc=%llu host_f=%llu ovl=%d freeze=%d\n",
                         s.window, regs.pc, s.config.span, now.core.combined, now.core.ram, now.core.cpu,
                         now.core.clock, static_cast<unsigned long long>(regs.cycles),
                         static_cast<unsigned long long>(regs.host_frame), overlay_loader_registered_count(),
                         overlay_loader_load_frozen());
        } else {
            post_load_compare(now, regs);
        }
    }
    resume(s.cpu->pc);
}

void diverge_line(const SelfcheckRow& ref, const SelfcheckRow& now, const FrameRegs& rr, const FrameRegs& nr,
                  const char* parts) {
    std::fprintf(stderr,
                 "psxzorv: selfcheck win#%u DIVERGE idx=%u parts=%s core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x "
                 "clk=%08x/%08x av=%08x/%08x cd=%08x/%08x sioT=%08x/%08x cyc=%llu/%llu d_cyc=%lld csv=%u/%u "
                 "host_f=%llu raw_pc=%08x/%08x\n",
                 s.window, s.index, parts, ref.core.combined, now.core.combined, ref.core.ram, now.core.ram,
                 ref.core.cpu, now.core.cpu, ref.core.clock, now.core.clock, ref.av, now.av, ref.cd, now.cd,
                 ref.sio.part[3], now.sio.part[3], static_cast<unsigned long long>(rr.cycles),
                 static_cast<unsigned long long>(nr.cycles), static_cast<long long>(nr.cycles - rr.cycles), rr.csv,
                 nr.csv, static_cast<unsigned long long>(nr.host_frame), rr.pc, nr.pc);
}

// One re-simulated frame: the recorded pads go to the serial port, the digests are compared.
void resim_frame() {
    const SelfcheckRow& recorded = s.recording[s.index];
    for (int slot = 0; slot < 8; ++slot) {
        const PadRecord& p = recorded.pads[slot];
        if (!p.valid) continue;
        PsxNetPad pad = {p.buttons, {p.sticks[0], p.sticks[1], p.sticks[2], p.sticks[3]},
                         uint8_t(p.type <= 3 ? p.type : 0), 1};
        psx_pad_apply_to_sio(slot, &pad);
    }
    SelfcheckRow row = {};
    std::memcpy(row.pads, recorded.pads, sizeof row.pads);
    take_row(&row);
    if (s.warming) {
        if (++s.index < s.config.span) return;
        if (--s.warm_left == 0) {
            std::fprintf(stderr, "psxzorv: selfcheck win#%u ambient-prime done — starting counted resims\n", s.window);
            s.warming = false;
            s.pass = 0;
        } else {
            std::fprintf(stderr, "psxzorv: selfcheck win#%u ambient-prime pass done (%u left)\n", s.window,
                         s.warm_left);
        }
        make_load_pending();
        return;
    }
    FrameRegs regs = {};
    take_regs(&regs);
    char parts[128];
    char label[48];
    SelfcheckRow& ref = s.reference[s.index];
    FrameRegs& ref_regs = s.reference_regs[s.index];
    if (s.pass == 1) {
        ref = row;
        ref_regs = regs;
        if (sc_diff_parts(recorded, row, parts, sizeof parts) > 0 && s.drift++ == 0) {
            s.drift_first = s.index;
            std::memcpy(s.drift_parts, parts, sizeof s.drift_parts);
        }
    } else if (s.pass == 2) {
        if (sc_diff_parts(ref, row, parts, sizeof parts) > 0 && s.cold++ == 0) {
            s.cold_first = s.index;
            std::fprintf(stderr, "psxzorv: selfcheck win#%u COLD idx=%u parts=%s raw_pc=%08x/%08x\n", s.window, s.index,
                         parts, ref_regs.pc, regs.pc);
            std::snprintf(label, sizeof label, "win#%u cold idx=%u", s.window, s.index);
            sc_dump_gpr_diff(label, ref_regs.r, regs.r);
            interrupts_log_last_vblank_irqctx(label);
        }
        ref = row;
        ref_regs = regs;
    } else if (sc_diff_parts(ref, row, parts, sizeof parts) > 0) {
        if (s.warm++ == 0) s.warm_first = s.index;
        diverge_line(ref, row, ref_regs, regs, parts);
        if (s.warm == 1) {
            std::snprintf(label, sizeof label, "win#%u idx=%u", s.window, s.index);
            sc_dump_gpr_diff(label, ref_regs.r, regs.r);
        }
    }
    if (++s.index < s.config.span) return;
    if (s.pass == 1 && s.config.fault != 0) {
        s.reference[s.config.span / 2].core.ram ^= 1u;
        std::fprintf(stderr, "psxzorv: selfcheck win#%u fault injected idx=%u\n", s.window, s.config.span / 2);
    }
    if (s.pass < 3) return make_load_pending();
    sc_report();
    release_window();
    s.state = 1;
    s.next_window = s.boundary + s.config.interval;
}

}  // namespace

void psx_selfcheck_init(CPUState* cpu, uint32_t integrity, uint32_t entry) {
    if (!env_switch_on("PSX_RB_SELFCHECK")) return;
    if (!psx_hle_scheduler_enabled()) {
        std::fputs("psxzorv: selfcheck disabled — requires the HLE scheduler (rewind longjmp)\n", stderr);
        return;
    }
    s.cpu = cpu;
    s.integrity = integrity;
    s.entry = entry;
    s.config.interval = clamp(env_u32("PSX_RB_SELFCHECK_INTERVAL", 600), 121, 120, 1000000);
    s.config.span = clamp(env_u32("PSX_RB_SELFCHECK_SPAN", 32), 5, 4, kMaxSpan);
    s.config.fault = env_u32("PSX_RB_SELFCHECK_FAULT", 0);
    s.config.prime = clamp(env_u32("PSX_RB_SELFCHECK_PRIME", 1), 0, 0, 4);
    const bool mash = env_u32("PSX_RB_SELFCHECK_MASH", 0) != 0;
    const uint32_t rate = clamp(env_u32("PSX_RB_SELFCHECK_MASH_RATE", 75), 2, 1, 100);
    const uint32_t seed = clamp(env_u32("PSX_RB_SELFCHECK_MASH_SEED", 12648430), 2, 1, 0xFFFFFFFFu);
    selfcheck_mash_reset(mash, rate, seed);
    const bool idle_skip = psx_idle_skip_is_enabled() != 0;
    s.state = 1;
    s.next_window = kFirstWindow;
    // Idle skipping answers 0 from now on (it asks psx_selfcheck_enabled).
    if (idle_skip) std::fputs("psxzorv: selfcheck — idle_skip forced off\n", stderr);
    std::fprintf(stderr, "psxzorv: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n",
                 s.config.interval, s.config.span, int(s.config.fault), s.config.prime, mash ? 1 : 0, rate, seed);
}

void psx_selfcheck_finish_frame(int skip) {
    if (s.state == 0) return;
    if (psx_netplay_active()) {
        std::fputs("psxzorv: selfcheck off (netplay active)\n", stderr);
        release_window();
        s.state = 0;
        if (s_hooks.stopped != nullptr) s_hooks.stopped();
        return;
    }
    if (s.state == 5) psx_scheduler_top_level_resume_clear();
    const uint32_t old_boundary = s.boundary++;
    switch (s.state) {
        case 1:
            if (skip == 0 && s.boundary >= s.next_window && fntrace_is_game_started() && !gpu_display_is_depth24() &&
                !savestate_pending()) {
                ++s.window;
                std::memset(s.pads, 0, sizeof s.pads);
                overlay_loader_set_load_freeze(1);
                s.state = 2;
                s.deadline = s.boundary + kDeadlineFrames;
            }
            break;
        case 2:
            std::memset(s.pads, 0, sizeof s.pads);
            if (s.boundary > s.deadline) cancel("no BB-edge save opportunity");
            break;
        case 3: {
            if (savestate_pending()) {
                cancel("user savestate during record");
                break;
            }
            const uint32_t index = old_boundary - s.snap_boundary;
            if (index < s.config.span) {
                SelfcheckRow& row = s.recording[index];
                std::memcpy(row.pads, s.pads, sizeof row.pads);
                take_row(&row);
                std::memset(s.pads, 0, sizeof s.pads);
            }
            if (s.boundary - s.snap_boundary >= s.config.span) {
                s.pass = 0;
                s.warm_left = s.config.prime;
                s.warming = s.warm_left != 0;
                make_load_pending();
            }
            break;
        }
        case 4:
            if (s.boundary > s.deadline) cancel("no BB-edge load opportunity");
            break;
        case 5:
            if (savestate_pending()) {
                cancel("user savestate during replay");
            } else {
                resim_frame();
            }
            break;
        default:
            break;
    }
}

void psx_selfcheck_poll(CPUState* cpu, uint32_t hint) {
    if (cpu == nullptr || (s.state != 2 && s.state != 4)) return;
    const PsxExceptionHooks* hooks = psx_exception_hooks();
    if (hooks->mod_function_entry_active != nullptr && hooks->mod_function_entry_active()) return;
    if (g_psx_guest_time_frozen) return;
    if (s.state == 2) {
        snapshot(cpu, hint);
    } else if (!s.load_at_present) {
        sc_do_load("poll");
    }
}

void psx_selfcheck_flush_load(void) {
    if (s.state == 4 && s.load_at_present && !psx_netplay_active()) sc_do_load("present");
}

void psx_selfcheck_note_pad(int slot, uint16_t buttons, const uint8_t sticks[4], int type) {
    if ((s.state != 2 && s.state != 3) || slot < 0 || slot > 7) return;
    PadRecord& p = s.pads[slot];
    p.buttons = buttons;
    if (sticks != nullptr) std::memcpy(p.sticks, sticks, 4);
    p.type = uint8_t(type >= 0 && type <= 3 ? type : 0);
    p.valid = 1;
}

int psx_selfcheck_mash_override(uint16_t* buttons) {
    if (s.state < 1 || s.state > 3 || !selfcheck_mash_enabled()) return 0;
    *buttons = selfcheck_mash_buttons(s.boundary);
    return 1;
}

int psx_selfcheck_enabled(void) { return s.state != 0 ? 1 : 0; }
int psx_selfcheck_defer_present(void) { return s.state >= 2 ? 1 : 0; }
int psx_selfcheck_resim_active(void) { return s.state >= 3 ? 1 : 0; }
int psx_selfcheck_input_locked(void) { return s.state >= 3 ? 1 : 0; }
int psx_selfcheck_replay_input(void) { return s.state >= 4 ? 1 : 0; }

void psx_selfcheck_set_host_hooks(const SelfcheckHostHooks* hooks) {
    s_hooks = hooks != nullptr ? *hooks : SelfcheckHostHooks{};
}

void psx_selfcheck_reset_for_test(void) {
    release_window();
    s = Selfcheck{};
    s_hooks = {};
    s_resume = nullptr;
    selfcheck_mash_reset(false, 75, 12648430);
}

void psx_selfcheck_set_resume_for_test(void (*resume)(uint32_t pc)) { s_resume = resume; }

void psx_selfcheck_set_state_for_test(int state) { s.state = state; }
