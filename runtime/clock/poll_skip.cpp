// Poll skip: the observer of short loops that poll a device register and the skip of their passes.
#include "runtime/clock/poll_skip.h"

#include <cstddef>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/timers.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/device_service.h"
#include "runtime/dma/dma_read_wait.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_quiet_inline.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_fetch.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/trace/lockstep.h"

extern "C" {
uint64_t g_poll_skip_seen_mmio = 0;
uint64_t g_poll_skip_count = 0;
uint64_t g_poll_skip_cycles = 0;
}

namespace {
// Passes with the same cost and the same CPU at their end that prove the loop before a skip.
constexpr uint32_t kProvingPasses = 3;
// The most a single skip advances; a vertical blank period is about 564,000 cycles.
constexpr uint64_t kMaxSkip = 1200000;

// What a pass is measured against: the CPU and the counters at the loop's first word.
struct Baseline {
    CPUState cpu;
    uint64_t cycle;
    uint64_t mmio;
    uint64_t istat_reads;
    uint64_t stores;
    uint64_t insns;
    uint64_t blocks;
    uint64_t event_at;  // the cycle of the next device event; 0 = not taken
    uint64_t index;     // the caller's instruction index
    // The interrupt check's counts.
    uint32_t checks;
    uint64_t path_a, path_c;
};

// One pass: its cycles, the instructions and blocks it ran, the caller's index it advanced, the
// registers it changed (bit mask) with the step of a single stepped one, and in a loop over a
// moving count the cycles from its load of the count to its end.
struct Pass {
    uint64_t cycles;
    uint64_t insns;
    uint64_t blocks;
    uint64_t index;
    uint32_t checks;
    uint64_t path_a, path_c;
    uint32_t changed;
    int32_t step;
    uint64_t load_phase;
    bool operator==(const Pass& o) const {
        return cycles == o.cycles && insns == o.insns && blocks == o.blocks && index == o.index && checks == o.checks &&
               path_a == o.path_a && path_c == o.path_c && changed == o.changed && step == o.step &&
               load_phase == o.load_phase;
    }
};
constexpr int64_t kInt32Min = -2147483648LL, kInt32Max = 2147483647LL, kUint32Max = 4294967295LL;
}  // namespace

static bool s_enabled = true;
static uint32_t s_candidate = 0;  // the loop's first word; 0 = none
static bool s_have_cpu = false;   // s_base.cpu holds the CPU at the candidate
static uint32_t s_proven = 0;     // consecutive passes equal to s_pass
static bool s_count_unread = false;  // the candidate loads a moving count in a pass not read through
static Pass s_pass = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
static Baseline s_base;

// The cycle at which the next device event falls, counted from the devices' own time (which lags
// the count until the next service); UINT64_MAX when none is due.
static uint64_t next_event_at(void) {
    const uint32_t distance = psx_devices_poll_min();
    return distance == 0xFFFFFFFFu ? UINT64_MAX : psx_cycles_device_time() + distance;
}

static void take_counters(uint64_t event_at, uint64_t index) {
    s_base.event_at = event_at;
    s_base.index = index;
    s_base.checks = g_psx_irq_quiet.fast_maintenance;
    s_base.path_a = g_psx_irq_quiet.path_a;
    s_base.path_c = g_psx_irq_quiet.path_c;
    s_base.cycle = psx_get_cycle_count();
    s_base.mmio = g_mmio_access_count;
    s_base.istat_reads = g_istat_read_count;
    s_base.stores = g_guest_store_count;
    s_base.insns = g_dirty_ram_insns_run;
    s_base.blocks = g_dirty_ram_blocks_run;
}

// Starts over at pc; the CPU is copied only once a pass has looked like a poll.
static void watch(uint32_t pc, uint64_t index) {
    s_candidate = pc;
    s_have_cpu = false;
    s_proven = 0;
    s_count_unread = false;
    take_counters(0, index);
}

extern "C" void psx_poll_skip_reset(void) {
    s_candidate = 0;
    s_have_cpu = false;
    s_proven = 0;
    s_count_unread = false;
    g_poll_skip_seen_mmio = g_mmio_access_count;
}

extern "C" void psx_poll_skip_set_enabled(int flag) {
    s_enabled = flag != 0;
    psx_poll_skip_reset();
}

// Nothing asks to see every pass: no session, replay, precise or stepped time, no watch on reads,
// no check observer, no scaled clock, no exception being delivered, and no savestate request waiting
// for a check.
static bool skip_allowed(void) {
    const PsxExceptionHooks* h = psx_exception_hooks();
    if ((h->netplay_active != nullptr && h->netplay_active()) || (h->selfcheck_enabled && h->selfcheck_enabled()) ||
        (h->savestate_pending != nullptr && *h->savestate_pending != 0))
        return false;
    if ((g_ls_replay_active | g_ls_mode | g_precise_mode | g_psx_call_bail | g_event_step_conservative |
         g_psx_guest_time_frozen | g_psx_render_pass_active | g_shadow_mmio_watch | *g_psx_ram_read_watch_active |
         g_ds_recording) != 0 ||
        g_dma_cpu_read_wait != 0 || psx_get_in_exception() || g_psx_irq_quiet.observer != nullptr ||
        g_psx_gcs_recip_q16 != 0x10000u)
        return false;
    return true;
}

namespace {
// The registers a skipped loop may poll.
enum class Polled { None, Istat, Gpustat, Serial, Counters, Drive };
}  // namespace

// The register the pass that just came back to the candidate loaded, having accessed no other
// device register and stored nothing; Polled::None for any other pass.
static Polled pass_polls(void) {
    if (g_mmio_access_count - s_base.mmio != 1 || g_guest_store_count != s_base.stores) return Polled::None;
    if (g_istat_read_count - s_base.istat_reads == 1) return Polled::Istat;
    const uint32_t a = g_mmio_last_load_address, width = g_mmio_last_load_width;
    if (a == 0x1F801814u && width == 4) return Polled::Gpustat;
    // A byte load of the port's upper half finds no register (the open bus counts it).
    if (a >= 0x1F801040u && a <= (width == 1 ? 0x1F80104Fu : 0x1F80105Fu)) return Polled::Serial;
    if (a >= 0x1F801100u && a <= 0x1F80112Fu && width != 1) return Polled::Counters;
    if (a >= 0x1F801800u && a <= 0x1F80180Fu && width == 1) return Polled::Drive;
    return Polled::None;
}

// Until what devices' time the register the loop polls keeps the answer its last load gave, one
// load a pass of `cycles` (UINT64_MAX: until the next event; 0: not promised), and *loads: the most
// loads the passes skipped may stand for.
static uint64_t polled_steady_until(Polled polled, uint32_t cycles, uint64_t* loads) {
    const uint32_t a = g_mmio_last_load_address, answer = g_mmio_last_load_answer;
    uint32_t steady = 0;
    *loads = UINT64_MAX;
    switch (polled) {
    case Polled::Istat: {
        // Until the next event, unless its load counts down the serial port's legacy exchange.
        const PsxSioHooks* sio = psx_devices_sio();
        steady = sio->istat_read_inert == nullptr || sio->istat_read_inert() != 0 ? 0xFFFFFFFFu : 0;
        break;
    }
    case Polled::Gpustat: {
        const PsxGpuHooks* gpu = psx_devices_gpu();
        if (gpu->gpustat_poll_steady != nullptr && gpu->gpustat_polls_skipped != nullptr)
            steady = gpu->gpustat_poll_steady(answer);
        break;
    }
    case Polled::Serial: {
        const PsxSioHooks* sio = psx_devices_sio();
        if (sio->poll_steady != nullptr && sio->polls_skipped != nullptr)
            steady = sio->poll_steady(a, g_mmio_last_load_width, answer, loads);
        break;
    }
    case Polled::Counters: steady = timers_poll_steady(a, answer); break;
    case Polled::Drive: {
        const PsxCdromHooks* cd = psx_devices_cdrom();
        if (cd->poll_steady != nullptr && cd->polls_skipped != nullptr)
            steady = cd->poll_steady(a & 0x1F801803u, answer, cycles);
        // The drive's trace takes records at the devices' services too: the passes skipped end
        // before the next one, so that its records come between the reads' where they would.
        if (steady != 0 && psx_next_service_cycle == 0) return 0;
        if (steady != 0) return psx_next_service_cycle;
        break;
    }
    case Polled::None: break;
    }
    if (steady == 0) return 0;
    return steady == 0xFFFFFFFFu ? UINT64_MAX : psx_cycles_device_time() + steady;
}

// The counts that `loads` skipped loads of the polled register, one a pass of `cycles`, move.
static void polls_skipped(Polled polled, uint64_t loads, uint32_t cycles) {
    switch (polled) {
    case Polled::Gpustat: psx_devices_gpu()->gpustat_polls_skipped(loads); break;
    case Polled::Serial: psx_devices_sio()->polls_skipped(loads); break;
    case Polled::Drive:
        psx_devices_cdrom()->polls_skipped(g_mmio_last_load_address & 0x1F801803u, loads, cycles);
        break;
    default: break;
    }
}

// The registers the pass changed (bit mask) in *mask, or false when anything else in the CPU did
// but the value of the last delayed load that has landed (which a loop over a moving count changes:
// `landed_moved`).
static bool changed_registers(const CPUState* cpu, uint32_t* mask, bool* landed_moved) {
    constexpr size_t kAfterGprs = offsetof(CPUState, pc), kLanded = offsetof(CPUState, interp_delayed_value);
    constexpr size_t kAfterLanded = kLanded + sizeof cpu->interp_delayed_value;
    const char* now = reinterpret_cast<const char*>(cpu);
    const char* then = reinterpret_cast<const char*>(&s_base.cpu);
    if (std::memcmp(now + kAfterGprs, then + kAfterGprs, kLanded - kAfterGprs) != 0 ||
        std::memcmp(now + kAfterLanded, then + kAfterLanded, sizeof(CPUState) - kAfterLanded) != 0)
        return false;
    *landed_moved = cpu->interp_delayed_value != s_base.cpu.interp_delayed_value;
    if (*landed_moved && (cpu->interp_delayed_reg != 0 || cpu->interp_delayed_pending != 0)) return false;
    *mask = 0;
    for (int i = 1; i < 32; ++i) {
        if (cpu->r[i] != s_base.cpu.r[i]) *mask |= 1u << i;
    }
    return true;
}

// Largest k >= 0 such that v - d, v, v + d, ..., v + k * d all lie in [lo, hi]; -1 when v - d or v
// does not.
static int64_t steps_within(int64_t v, int64_t d, int64_t lo, int64_t hi) {
    if (v < lo || v > hi || v - d < lo || v - d > hi) return -1;
    return d > 0 ? (hi - v) / d : (v - lo) / -d;
}

// Steps of the register (now v, stepped by d) for which a word that reads it answers as now: the
// comparisons against a constant (SLTI, SLTIU) and the branches on zero or the sign; -1 for any
// other reader.
static int64_t reader_steps(uint32_t w, uint32_t reg, uint32_t v, int32_t d) {
    const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31;
    const int64_t sv = int32_t(v), uv = v;
    if ((op == 0x0A || op == 0x0B) && rs == reg) {
        const int64_t t = op == 0x0A ? int64_t(int16_t(w & 0xFFFF)) : int64_t(uint32_t(int32_t(int16_t(w & 0xFFFF))));
        const int64_t x = op == 0x0A ? sv : uv;
        const int64_t lo = op == 0x0A ? kInt32Min : 0, hi = op == 0x0A ? kInt32Max : kUint32Max;
        return x < t ? steps_within(x, d, lo, t - 1) : steps_within(x, d, t, hi);
    }
    if ((op == 0x04 || op == 0x05) && ((rs == reg && rt == 0) || (rt == reg && rs == 0))) {
        return uv == 0 ? -1 : steps_within(uv, d, 1, kUint32Max);
    }
    const bool sign_test = ((op == 0x06 || op == 0x07) && rt == 0) || (op == 0x01 && (rt == 0 || rt == 1));
    if (sign_test && rs == reg) {
        return sv > 0 ? steps_within(sv, d, 1, kInt32Max) : sv < 0 ? steps_within(sv, d, kInt32Min, -1) : -1;
    }
    return -1;
}

// The registers a word of a stepped loop reads (bit mask) and the one it writes (0: none), or false
// for a word such a loop may not hold: anything but ALU words, loads, and branches that link nothing.
static bool loop_word(uint32_t w, uint32_t* reads, uint32_t* writes) {
    const uint32_t op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, fn = w & 63;
    *reads = 0;
    *writes = 0;
    if (op == 0) {
        if (fn == 0x00 || fn == 0x02 || fn == 0x03) {
            *reads = 1u << rt;
        } else if (fn == 0x21 || fn == 0x23 || (fn >= 0x24 && fn <= 0x27) || fn == 0x2A || fn == 0x2B) {
            *reads = 1u << rs | 1u << rt;
        } else {
            return false;
        }
        *writes = rd;
        return true;
    }
    if (op == 0x09 || (op >= 0x0A && op <= 0x0E)) {
        *reads = 1u << rs;
        *writes = rt;
        return true;
    }
    if (op == 0x0F) {
        *writes = rt;
        return true;
    }
    if (op == 0x20 || op == 0x21 || op == 0x23 || op == 0x24 || op == 0x25) {
        *reads = 1u << rs;
        *writes = rt;
        return true;
    }
    if (op == 0x04 || op == 0x05) {
        *reads = 1u << rs | 1u << rt;
        return true;
    }
    if (((op == 0x06 || op == 0x07) && rt == 0) || (op == 0x01 && (rt == 0 || rt == 1))) {
        *reads = 1u << rs;
        return true;
    }
    return false;
}

// Whole passes the loop at pc may run ahead with its register `reg` (now v) stepped by d each pass:
// a pass runs every word from pc to the branch back to pc and its slot once (`insns` of them), the
// words hold nothing but ALU words, loads and plain branches, one ADDIU steps the register by d and
// is its only writer, and every other word that reads it answers as it does now for each value it
// takes. 0 when that cannot be shown.
static uint64_t stepped_passes(uint32_t pc, uint32_t reg, uint32_t v, int32_t d, uint64_t insns) {
    const uint32_t words = poll_skip::loop_words(pc);
    if (words == 0 || words != insns) return 0;
    int64_t limit = -1;
    int steppers = 0;
    for (uint32_t k = 0; k < words; ++k) {
        const uint32_t w = interp::fetch(pc + 4 * k);
        uint32_t reads, writes;
        if (!loop_word(w, &reads, &writes)) return 0;
        const bool step =
            (w >> 26) == 0x09 && ((w >> 21) & 31) == reg && writes == reg && int32_t(int16_t(w & 0xFFFF)) == d;
        if (writes == reg) {
            if (!step) return 0;
            ++steppers;
            continue;
        }
        if ((reads & (1u << reg)) == 0) continue;
        const int64_t k_steps = reader_steps(w, reg, v, d);
        if (k_steps < 0) return 0;
        if (limit < 0 || k_steps < limit) limit = k_steps;
    }
    if (steppers != 1) return 0;
    // No reader but the step: the loop ends on something else; the register is kept from wrapping.
    if (limit < 0) limit = steps_within(v, d, 0, kUint32Max);
    return limit > 0 ? uint64_t(limit) : 0;
}

// Whole passes, at most n, the loop at pc over a counter's moving count may run ahead, the pass just
// run having started from the registers `before` and loaded `answer` (`landed_moved`: the value
// kept of the landed load changed with it): every pass skipped and the one after them load counts
// at which the loop reads as it does now (one pass in hand, so that the pass whose count ends it
// runs), before the count reaches its target or wraps. The registers are left as the last pass
// skipped leaves them. 0 when that cannot be shown; a pass the reading does not follow is not read
// again while the loop is watched.
static uint64_t count_passes(uint32_t pc, CPUState* cpu, const uint32_t* before, const Pass& pass,
                             const TimersCountMotion& motion, bool landed_moved, uint64_t n) {
    const uint32_t words = poll_skip::loop_words(pc), address = g_mmio_last_load_address;
    const uint32_t answer = g_mmio_last_load_answer;
    if (n == 0 || s_count_unread || cpu->interp_delayed_pending != 0) return 0;
    // The reading of the pass just run leaves the registers it left.
    uint32_t out[32], loaded;
    if (words == 0 || words != pass.insns ||
        !poll_skip::count_pass(pc, words, address, before, answer, answer, out, &loaded) ||
        std::memcmp(out, cpu->r, sizeof out) != 0) {
        s_count_unread = true;
        return 0;
    }
    // The interpreter keeps the value its load gave after it has landed; a route that does not is
    // left as it is.
    const bool keeps_loaded = cpu->interp_delayed_value == loaded;
    if (landed_moved && !keeps_loaded) return 0;
    // Pass k after the one just run loads the count at read_at + k * cycles.
    const uint64_t cycles = pass.cycles, read_at = motion.read_at;
    if (read_at + cycles < motion.from || motion.until <= read_at + cycles) return 0;
    const uint64_t in_motion = (motion.until - 1 - read_at) / cycles;
    if (n + 1 > in_motion) n = in_motion - 1;
    if (n == 0) return 0;
    const uint32_t first = timers_count_at(&motion, read_at + cycles);
    auto reads_alike = [&](uint64_t passes) {
        const uint32_t last = timers_count_at(&motion, read_at + passes * cycles);
        return poll_skip::count_pass(pc, words, address, cpu->r, first, last, out, &loaded);
    };
    // The most passes that read alike, the count rising with them.
    if (!reads_alike(n + 1)) {
        uint64_t good = 0, bad = n + 1;
        while (bad - good > 1) {
            const uint64_t mid = good + (bad - good) / 2;
            (reads_alike(mid) ? good : bad) = mid;
        }
        n = good > 1 ? good - 1 : 0;
    }
    if (n == 0) return 0;
    const uint32_t last = timers_count_at(&motion, read_at + n * cycles);
    if (!poll_skip::count_pass(pc, words, address, cpu->r, last, last, out, &loaded)) return 0;
    std::memcpy(cpu->r, out, sizeof out);
    if (keeps_loaded) cpu->interp_delayed_value = loaded;
    return n;
}

// Whole passes that end before the device event at `event_at`, keeping one pass in hand; 0 when none.
static uint64_t passes_to_skip(uint64_t quantum, uint64_t event_at) {
    const uint64_t now = psx_get_cycle_count();
    if (event_at == UINT64_MAX || event_at <= now) return 0;
    uint64_t n = (event_at - now - 1) / quantum;
    n = n > 1 ? n - 1 : 0;
    if (n * quantum > kMaxSkip) n = kMaxSkip / quantum;
    return n;
}

extern "C" int psx_poll_skip_note(CPUState* cpu, uint32_t pc, uint64_t* index, uint64_t index_limit) {
    g_poll_skip_seen_mmio = g_mmio_access_count;
    const uint64_t at = index != nullptr ? *index : 0;
    // Loops that poll another register come here at every pass: the counters settle them first.
    const Polled polled = pc == s_candidate ? pass_polls() : Polled::None;
    if (polled == Polled::None || !s_enabled || !skip_allowed()) {
        watch(pc, at);
        return 0;
    }
    // A pass that changed more of the CPU than one register is no poll (yet); nor is one in which a
    // device event came (after its read of I_STAT, or the next event would still be the same). A
    // pass over a counter's moving count may change any registers and the value its landed load
    // keeps: the reading of its words below shows which follow the count.
    const uint64_t event_at = next_event_at();
    TimersCountMotion motion;
    const bool counting = polled == Polled::Counters && timers_count_motion(g_mmio_last_load_address, &motion) != 0 &&
                          motion.divisor != 0;
    uint32_t changed = 0;
    bool landed_moved = false;
    const bool same = s_have_cpu && event_at == s_base.event_at && changed_registers(cpu, &changed, &landed_moved);
    const int reg = changed != 0 ? __builtin_ctz(changed) : 0;
    if (!same || (!counting && ((changed & (changed - 1)) != 0 || landed_moved)) ||
        (reg != 0 && cpu->interp_delayed_pending != 0 && cpu->interp_delayed_reg == uint32_t(reg))) {
        std::memcpy(&s_base.cpu, cpu, sizeof s_base.cpu);
        s_have_cpu = true;
        s_proven = 0;
        take_counters(event_at, at);
        return 0;
    }
    const uint64_t now = psx_get_cycle_count();
    const Pass pass = {now - s_base.cycle,
                       g_dirty_ram_insns_run - s_base.insns,
                       g_dirty_ram_blocks_run - s_base.blocks,
                       at - s_base.index,
                       g_psx_irq_quiet.fast_maintenance - s_base.checks,
                       g_psx_irq_quiet.path_a - s_base.path_a,
                       g_psx_irq_quiet.path_c - s_base.path_c,
                       changed,
                       reg != 0 && !counting ? int32_t(cpu->r[reg] - s_base.cpu.r[reg]) : 0,
                       counting ? now - motion.read_at : 0};
    s_proven = pass == s_pass ? s_proven + 1 : 1;
    s_pass = pass;
    uint32_t before[32];
    std::memcpy(before, s_base.cpu.r, sizeof before);
    std::memcpy(s_base.cpu.r, cpu->r, sizeof before);
    s_base.cpu.interp_delayed_value = cpu->interp_delayed_value;
    if (pass.cycles == 0 || s_proven < kProvingPasses) {
        take_counters(event_at, at);
        return 0;
    }
    // The passes skipped end before the next event and before the polled register's answer may change.
    uint64_t loads = UINT64_MAX;
    // A moving count's passes are bounded by its motion below.
    const uint64_t steady_until = counting ? UINT64_MAX : polled_steady_until(polled, uint32_t(pass.cycles), &loads);
    uint64_t n = passes_to_skip(pass.cycles, steady_until < event_at ? steady_until : event_at);
    if (n > loads) n = loads;
    if (pass.index != 0) {
        const uint64_t room = index_limit > at ? index_limit - at : 0;
        if (n * pass.index > room) n = room / pass.index;
    }
    // The check that brings the counts' maintenance (and the host's polls it makes) stays where it was.
    if (pass.checks != 0) {
        const uint32_t mask = irq_quiet::kMaintenanceMask;
        const uint64_t room = mask - (g_psx_irq_quiet.fast_maintenance & mask);
        const uint64_t most = room / pass.checks;
        if (n + 1 > most) n = most > 1 ? most - 1 : 0;
    }
    if (counting) {
        n = count_passes(pc, cpu, before, pass, motion, landed_moved, n);
        if (n != 0) {
            std::memcpy(s_base.cpu.r, cpu->r, sizeof cpu->r);
            s_base.cpu.interp_delayed_value = cpu->interp_delayed_value;
        }
    } else if (n != 0 && reg != 0) {
        const uint64_t steps = stepped_passes(pc, uint32_t(reg), cpu->r[reg], pass.step, pass.insns);
        if (steps < n) n = steps;
    }
    if (n != 0) {
        // The passes' instructions and blocks are counted as if they had run.
        if (reg != 0 && !counting) {
            cpu->r[reg] += uint32_t(int64_t(n) * pass.step);
            s_base.cpu.r[reg] = cpu->r[reg];
        }
        g_dirty_ram_insns_run += n * pass.insns;
        if (index != nullptr) *index += n * pass.index;
        g_dirty_ram_blocks_run += n * pass.blocks;
        g_psx_irq_quiet.fast_maintenance += uint32_t(n * pass.checks);
        g_psx_irq_quiet.path_a += n * pass.path_a;
        g_psx_irq_quiet.path_c += n * pass.path_c;
        polls_skipped(polled, n, uint32_t(pass.cycles));
        ++g_poll_skip_count;
        g_poll_skip_cycles += n * pass.cycles;
        psx_advance_cycles(static_cast<uint32_t>(n * pass.cycles));
    }
    // A service the skip brought moves nothing but the devices' time: the next event stays.
    take_counters(n != 0 ? next_event_at() : event_at, index != nullptr ? *index : 0);
    return n != 0 ? 1 : 0;
}
