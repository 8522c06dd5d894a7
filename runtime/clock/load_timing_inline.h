// Inline parts of the timed loads: the load-delay prologue, the RAM fast path and the polled drive
// port, shared by the exported loads and the interpreter's.
#pragma once

#include <cstdint>

#include "runtime/clock/cycle_charge_inline.h"
#include "runtime/clock/load_timing.h"
#include "runtime/coherence/data_shard.h"
#include "runtime/cpu_state.h"
#include "runtime/dma/dma_read_wait.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio_inline.h"
#include "runtime/trace/lockstep.h"

namespace load_timing {

enum : uint32_t {
    NO_REG = 32,
    NOTHING_PENDING = 0x20,  // last-load register bit: no load was pending when this one began
    RAM_FAST_COST = 5,       // RAM k + base
};

// The PSX_LOAD_DELAY switch without a call once it has been read.
inline bool load_delay_on(void) {
    const int cached = g_psx_load_delay;
    return cached < 0 ? psx_load_delay_enabled() != 0 : cached != 0;
}

inline uint8_t& window_byte(CPUState* cpu) {
    const uint32_t i = cpu->read_absorb_which;
    return cpu->read_absorb[i > NO_REG ? NO_REG : i];
}

// Retires the source registers' windows and commits the previous pending load, which a load into
// the same register replaces.
__attribute__((always_inline)) inline void commit_pending(CPUState* cpu, uint32_t dest, uint32_t src_mask) {
    for (uint32_t m = src_mask & ~1u; m != 0; m &= m - 1) cpu->read_absorb[__builtin_ctz(m)] = 0;
    uint32_t q = cpu->ld_which;
    if (q == dest) q = 0;
    if (q > NO_REG) q = NO_REG;
    cpu->read_absorb[q] = static_cast<uint8_t>(cpu->ld_absorb);
    cpu->read_fudge = static_cast<uint8_t>(q);
    cpu->read_absorb_which = static_cast<uint8_t>(cpu->read_absorb_which | (q & 0x1F));
    cpu->ld_which = NO_REG;
}

// The load's own base cycle, then commit_pending.
__attribute__((always_inline)) inline void load_prologue(CPUState* cpu, uint32_t dest, uint32_t src_mask) {
    cycle_charge::base(cpu);
    commit_pending(cpu, dest, src_mask);
}

// A load ends the window in progress.
inline void close_window(CPUState* cpu) {
    window_byte(cpu) = 0;
    cpu->read_absorb_which = 0;
}

// A timed load of W bytes from main RAM at the fixed RAM cost, charged through the batch. False
// (nothing done) for every address or state the slow timed load must take: KSEG2, anything but
// RAM and its mirrors, lockstep, data-shard recording, a DMA wait on CPU reads, or a read that
// would cross the end of RAM.
template <unsigned W>
__attribute__((always_inline)) inline bool ram_fast_load(CPUState* cpu, uint32_t address, uint32_t dest,
                                                         uint32_t src_mask, uint32_t* out) {
    const uint32_t offset = address & 0x1FFFFFFFu & g_psx_ram_mask;
    if (__builtin_expect(address >= 0xC0000000u || (address & 0x1F800000u) != 0 || (g_ls_mode | g_ds_recording) != 0 ||
                             offset > g_psx_ram_mask - (W - 1) || g_dma_cpu_read_wait != 0,
                         0)) {
        return false;
    }
    if (load_delay_on()) {
        load_prologue(cpu, dest, src_mask);
        close_window(cpu);
        cpu->ld_absorb = RAM_FAST_COST;
        psx_cyc_charge((cpu->read_fudge & NOTHING_PENDING) ? RAM_FAST_COST + 2 : RAM_FAST_COST);
        cpu->ld_which = static_cast<uint8_t>(dest);
    }
    uint32_t v;
    if constexpr (W == 4) {
        __builtin_memcpy(&v, g_psx_ram + offset, 4);
    } else {
        uint16_t h;
        __builtin_memcpy(&h, g_psx_ram + offset, 2);
        v = h;
    }
    if (__builtin_expect(*g_psx_ram_read_watch_active != 0, 0)) memory_note_ram_read(offset, v);
    *out = v;
    return true;
}

// Access cycles of a polled drive port up to its read (k + b, or b with PSX_MMIO_WAIT off), 0 while
// PSX_LOAD_DELAY is off; -1 until drive_access_first has read the switches.
extern int drive_access;
uint32_t drive_access_first(void);

// CD-ROM status polling: a byte load of a drive port while the clock runs plainly (no replay,
// lockstep, conservative stepping, frozen time, service pass, local accumulator or clock divisor,
// nothing recorded, the load delay on) and ends before the next device service. The base cycle, the
// open batch and the access before the read are then one addition with nothing to service, the port
// is read straight from the drive, which finds the devices in sync, and the access's 2 cycles after
// the read are added, servicing the devices when they reach the next service.
// polled_drive_begin makes the load up to its read: false, with nothing done, for every other load
// and while drive_access is unread.
// BlockMode: the caller has settled the block mode (interp::block_mode_plain: time unscaled, no
// replay, conservative stepping, service pass or render pass), and `src` is the one source register
// (r0 for none) instead of a mask of them.
template <bool BlockMode = false>
__attribute__((always_inline)) inline bool polled_drive_begin(CPUState* cpu, uint32_t address, uint32_t dest,
                                                              uint32_t src) {
    if (address >= 0xC0000000u || (address & 0x1FFFFFF0u) != 0x1F801800u) return false;
    int off = g_ls_mode | g_ds_recording | g_psx_guest_time_frozen;
    if (!BlockMode) {
        off |= g_ls_replay_active | g_event_step_conservative | g_psx_render_pass_active |
               static_cast<int>(psx_in_device_service) | static_cast<int>(g_psx_gcs_recip_q16 != 0x10000u);
    }
    if (off != 0 || g_psx_cyc_local_acc != nullptr) return false;
    // Not yet read (the timed load reads it) or 0: the timed load takes it.
    const int table = drive_access;
    if (table <= 0 || memory_reference_mode_on()) return false;
    const uint32_t access = static_cast<uint32_t>(table) + g_dma_cpu_read_wait;
    // The window in progress absorbs the base cycle while it lasts.
    const uint32_t which = cpu->read_absorb_which;
    const uint32_t slot = which > NO_REG ? NO_REG : which;
    const uint32_t window = cpu->read_absorb[slot];
    // The count at the read with 2 start cycles (k + b + w - after + 2), the most it can be: the
    // test needs no commit first.
    const uint64_t at_most = psx_cycle_count + g_psx_cyc_batch + (window == 0 ? 1 : 0) + access;
    if (at_most >= psx_next_service_cycle) return false;
    // commit_pending and close_window, the window's index found once.
    const uint32_t pending = cpu->ld_which;
    if (BlockMode && pending >= NO_REG) {
        // Nothing in flight (a block's load register is below NO_REG): the window closes at its own
        // slot, which loses the step the base cycle took.
        if (src != 0) cpu->read_absorb[src] = 0;
        cpu->read_absorb[NO_REG] = static_cast<uint8_t>(cpu->ld_absorb);
        cpu->read_absorb[slot] = 0;
        cpu->read_fudge = NO_REG;
        psx_cycle_count = at_most;
    } else {
        cpu->read_absorb[slot] = static_cast<uint8_t>(window - (window != 0 ? 1 : 0));
        if (BlockMode) {
            if (src != 0) cpu->read_absorb[src] = 0;
        } else {
            for (uint32_t m = src & ~1u; m != 0; m &= m - 1) cpu->read_absorb[__builtin_ctz(m)] = 0;
        }
        const uint32_t q = pending == dest ? 0 : pending > NO_REG ? NO_REG : pending;
        cpu->read_absorb[q] = static_cast<uint8_t>(cpu->ld_absorb);
        cpu->read_fudge = static_cast<uint8_t>(q);
        const uint32_t closing = which | (q & 0x1F);
        cpu->read_absorb[closing > NO_REG ? NO_REG : closing] = 0;
        psx_cycle_count = at_most - (q == NO_REG ? 0 : 2);
    }
    cpu->read_absorb_which = 0;
    cpu->ld_absorb = access;
    cpu->ld_which = static_cast<uint8_t>(dest);
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    return true;
}

// The rest of a load polled_drive_begin took: the port's read and the access's cycles after it.
__attribute__((always_inline)) inline uint8_t polled_drive_read(uint32_t address) {
    const uint32_t v = mmio_inline::read8_cdrom_synced(address & 0x1FFFFFFFu);
    psx_cycle_count += 2;
    if (psx_cycle_count >= psx_next_service_cycle) psx_devices_service_to_now();
    return static_cast<uint8_t>(v);
}

}  // namespace load_timing
