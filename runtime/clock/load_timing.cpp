// Timed guest loads: region access costs, the DMA bus wait and the load-delay window.
#include "runtime/clock/load_timing.h"

#include <cstdlib>

#include "runtime/clock/clock.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/cycle_charge_inline.h"
#include "runtime/clock/load_timing_inline.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/dma/dma_context.h"
#include "runtime/dma/dma_read_wait.h"
#include "runtime/env_switch.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/trace/lockstep.h"

extern "C" {
int g_psx_load_delay = -1;
}

using load_timing::close_window;
using load_timing::load_prologue;
using load_timing::NO_REG;
using load_timing::NOTHING_PENDING;

namespace {

enum : uint32_t {
    RAM_END = 0x00800000,
    SCRATCHPAD = 0x1F800000,
    SCRATCHPAD_BYTES = 0x400,
    IO_START = 0x1F801000,
    IO_BYTES = 0x2000,
};

// How a timed load uses its value and its base cost.
enum class LoadKind { Value, TimingOnly, Lwc2 };

// Environment switches, read once each; the reference mode keeps its own reading of them.
struct Switch {
    int value = -1;
};
Switch s_mmio_wait;
Switch s_mmio_wait_ref;
Switch s_poll_proof;
Switch s_poll_proof_ref;

}  // namespace

static int switch_first_char_on(Switch& sw, const char* name) {
    if (sw.value < 0) {
        sw.value = env_switch_starts(name, '0') ? 0 : 1;
    }
    return sw.value;
}

static int switch_atoi(Switch& sw, const char* name, int unset) {
    if (sw.value < 0) {
        const char* v = env_switch_text(name);
        const int n = v ? std::atoi(v) : unset;
        sw.value = n < 0 ? 0 : n;
    }
    return sw.value;
}

extern "C" int psx_load_delay_enabled(void) {
    if (__builtin_expect(g_psx_load_delay < 0, 0)) {
        g_psx_load_delay = env_switch_starts("PSX_LOAD_DELAY", '0') ? 0 : 1;
    }
    return g_psx_load_delay;
}

static inline bool in_range(uint32_t p, uint32_t lo, uint32_t hi) { return p >= lo && p <= hi; }

// Access cost k of physical address p for a load of w bytes (the scratchpad is handled by callers).
static inline uint32_t region_cost(uint32_t p, uint32_t w, bool mmio_wait) {
    if (p < RAM_END) return 3;
    if (p - IO_START >= IO_BYTES || !mmio_wait) return 0;
    if (in_range(p, 0x1F801C00, 0x1F801FFF)) return w == 4 ? 36 : 16;
    if (in_range(p, 0x1F801800, 0x1F80180F)) return 6 * w;
    if (in_range(p, 0x1F801810, 0x1F801817) || in_range(p, 0x1F801820, 0x1F801827) ||
        in_range(p, 0x1F801040, 0x1F80105F) || in_range(p, 0x1F801070, 0x1F801077) ||
        in_range(p, 0x1F801080, 0x1F8010FF) || in_range(p, 0x1F801000, 0x1F801023) ||
        in_range(p, 0x1F801100, 0x1F80113F))
        return 1;
    return 0;
}

// Extra cycles of PSX_POLL_PROOF for a RAM load; `scaled` is false in reference mode.
static void poll_proof(uint32_t p, bool scaled) {
    if (p >= RAM_END || g_ls_replay_active != 0) return;
    const uint32_t n = scaled ? static_cast<uint32_t>(switch_atoi(s_poll_proof, "PSX_POLL_PROOF", 0))
                              : static_cast<uint32_t>(switch_atoi(s_poll_proof_ref, "PSX_POLL_PROOF", 0));
    if (n == 0) return;
    if (scaled && g_psx_gcs_recip_q16 != 0x10000u) {
        cycle_charge::immediate(n);
        return;
    }
    const uint64_t limit = g_psx_cycle_fast_limit;
    const uint64_t sum = psx_cycle_count + n;
    if (g_event_step_conservative == 0 && limit != 0 && sum >= psx_cycle_count && sum <= limit) {
        psx_cycle_count = sum;
        return;
    }
    psx_advance_cycles(n);
}

// Normal-mode access timing with base b and split flag; returns the cycles to charge after the read.
__attribute__((always_inline)) static inline uint32_t access_timing(CPUState* cpu, uint32_t address, uint32_t width, uint32_t b,
                                                                     uint32_t dest, bool split) {
    close_window(cpu);
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p - SCRATCHPAD < SCRATCHPAD_BYTES) {
        cpu->ld_absorb = 0;
        cpu->ld_which = static_cast<uint8_t>(dest);
        return 0;
    }
    const bool mmio_wait = switch_first_char_on(s_mmio_wait, "PSX_MMIO_WAIT") != 0;
    const uint32_t k = region_cost(p, width, mmio_wait);
    const uint32_t w = dma_cpu_read_penalty();
    cpu->ld_absorb = k + b + w;
    const uint32_t after = (split && p - IO_START < IO_BYTES) ? b : 0;
    const uint32_t now = k + b + w - after + ((cpu->read_fudge & NOTHING_PENDING) ? 2 : 0);
    cycle_charge::immediate(now);
    cpu->ld_which = static_cast<uint8_t>(dest);
    poll_proof(p, true);
    return after;
}

// The registers whose reads the reference model orders after a device service.
static bool reference_sync_register(uint32_t address, uint32_t width, LoadKind kind) {
    if (address >= 0xC0000000u) return false;
    const uint32_t p = address & 0x1FFFFFFFu;
    const bool cdrom = in_range(p, 0x1F801800, 0x1F80180F);
    if (kind == LoadKind::Lwc2) return cdrom;
    if (kind == LoadKind::TimingOnly) return false;
    return cdrom || in_range(p, 0x1F801070, 0x1F801077) || in_range(p, 0x1F801080, 0x1F8010FF) ||
           (width == 4 && in_range(p, 0x1F801810, 0x1F801817));
}

static uint32_t bus_read(uint32_t address, uint32_t width) {
    if (width == 4) return psx_read_word(address);
    if (width == 2) return psx_read_half(address);
    return psx_read_byte(address);
}

// The read of a byte load and of LWC2 goes straight to RAM while nothing watches or records it.
static inline bool direct_ram_read_allowed(uint32_t address) {
    return (g_ls_mode | g_ls_replay_active | g_ds_recording) == 0 && address < 0xC0000000u &&
           (address & 0x1F800000u) == 0 && *g_psx_ram_read_watch_active == 0 && g_dma_exec_depth <= 0;
}

static uint32_t read_value(uint32_t address, uint32_t width) {
    if (width != 2 && direct_ram_read_allowed(address)) {
        const uint32_t offset = address & 0x1FFFFFFFu & g_psx_ram_mask;
        if (width == 1) return g_psx_ram[offset];
        if (offset <= g_psx_ram_mask - 3) {
            uint32_t v;
            __builtin_memcpy(&v, g_psx_ram + offset, 4);
            return v;
        }
    }
    return bus_read(address, width);
}

// A load while the timed reference GPU model runs: the same total cost, split around the read so
// that device registers are read after the devices were brought up to the present.
static uint32_t reference_load(CPUState* cpu, uint32_t address, uint32_t width, uint32_t dest, uint32_t src_mask,
                               LoadKind kind) {
    const uint32_t e = kind == LoadKind::Lwc2 ? 1 : 0;
    const bool wants_value = kind != LoadKind::TimingOnly;
    if (kind != LoadKind::Lwc2) {
        if (!psx_load_delay_enabled()) {
            if (!wants_value) return 0;
            return width == 1 ? read_value(address, 1) : bus_read(address, width);
        }
        load_prologue(cpu, dest, src_mask);
    }
    close_window(cpu);
    const uint32_t p = address & 0x1FFFFFFFu;
    if (p - SCRATCHPAD < SCRATCHPAD_BYTES) {
        cpu->ld_absorb = 0;
        cpu->ld_which = static_cast<uint8_t>(dest);
        return wants_value ? bus_read(address, width) : 0;
    }
    const bool mmio_wait = switch_atoi(s_mmio_wait_ref, "PSX_MMIO_WAIT", 1) != 0;
    const uint32_t h = region_cost(p, width, mmio_wait) + 4;
    const uint32_t l = h + dma_cpu_read_penalty() - e;
    cpu->ld_absorb = l - 2;
    const bool sync = reference_sync_register(address, width, kind);
    uint32_t after = p - IO_START < IO_BYTES ? 2 - e : 0;
    if (sync) after = h - e - 2;
    const uint32_t now = ((cpu->read_fudge & NOTHING_PENDING) ? l : l - 2) - after;
    psx_advance_cycles(now);
    if (sync) psx_devices_service_to_now();
    cpu->ld_which = static_cast<uint8_t>(dest);
    poll_proof(p, false);
    uint32_t v = 0;
    if (wants_value) v = width == 1 ? read_value(address, 1) : bus_read(address, width);
    if (after != 0) psx_advance_cycles(after);
    return v;
}

// Word, half-word and byte loads outside the RAM fast path.
static inline uint32_t timed_load(CPUState* cpu, uint32_t address, uint32_t width, uint32_t dest, uint32_t src_mask) {
    if (memory_reference_mode_active()) return reference_load(cpu, address, width, dest, src_mask, LoadKind::Value);
    if (!psx_load_delay_enabled()) return width == 1 ? read_value(address, 1) : bus_read(address, width);
    load_prologue(cpu, dest, src_mask);
    const uint32_t after = access_timing(cpu, address, width, 2, dest, true);
    const uint32_t v = width == 1 ? read_value(address, 1) : bus_read(address, width);
    if (after != 0) cycle_charge::immediate(after);
    return v;
}

extern "C" uint32_t psx_cyc_load_word_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask) {
    return timed_load(cpu, address, 4, dest, src_mask);
}

extern "C" uint16_t psx_cyc_load_half_slow(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask) {
    return static_cast<uint16_t>(timed_load(cpu, address, 2, dest, src_mask));
}

namespace load_timing {
int drive_access = -1;
}  // namespace load_timing

uint32_t load_timing::drive_access_first(void) {
    drive_access = !psx_load_delay_enabled() ? 0 : (switch_first_char_on(s_mmio_wait, "PSX_MMIO_WAIT") != 0 ? 6 + 2 : 2);
    return static_cast<uint32_t>(drive_access);
}

// Out of line: the polled drive port's route then needs no frame of its own. The first byte load
// reads the drive port's access cycles and takes that route where it can.
static __attribute__((noinline)) uint8_t timed_byte_load(CPUState* cpu, uint32_t address, uint32_t dest,
                                                         uint32_t src_mask) {
    if (load_timing::drive_access < 0) {
        load_timing::drive_access_first();
        if (load_timing::polled_drive_begin(cpu, address, dest, src_mask)) {
            return load_timing::polled_drive_read(address);
        }
    }
    return static_cast<uint8_t>(timed_load(cpu, address, 1, dest, src_mask));
}

extern "C" uint8_t psx_cyc_load_byte(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask) {
    if (load_timing::polled_drive_begin(cpu, address, dest, src_mask)) return load_timing::polled_drive_read(address);
    return timed_byte_load(cpu, address, dest, src_mask);
}

extern "C" void psx_cyc_load_word_timing_only(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask) {
    if (memory_reference_mode_active()) {
        reference_load(cpu, address, 4, dest, src_mask, LoadKind::TimingOnly);
        return;
    }
    if (!psx_load_delay_enabled()) return;
    load_prologue(cpu, dest, src_mask);
    access_timing(cpu, address, 4, 2, dest, false);
}

extern "C" uint32_t psx_cyc_lwc2_read(CPUState* cpu, uint32_t address) {
    if (memory_reference_mode_active()) return reference_load(cpu, address, 4, NO_REG, 0, LoadKind::Lwc2);
    const uint32_t after = access_timing(cpu, address, 4, 1, NO_REG, true);
    const uint32_t v = read_value(address, 4);
    if (after != 0) cycle_charge::immediate(after);
    return v;
}

extern "C" uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t dest, uint32_t src_mask) {
    uint32_t v;
    if (__builtin_expect(load_timing::ram_fast_load<4>(cpu, address, dest, src_mask, &v), 1)) return v;
    return psx_cyc_load_word_slow(cpu, address, dest, src_mask);
}

extern "C" void psx_load_timing_env_reset_for_test(void) {
    g_psx_load_delay = -1;
    s_mmio_wait.value = s_mmio_wait_ref.value = s_poll_proof.value = s_poll_proof_ref.value = -1;
    load_timing::drive_access = -1;
}
