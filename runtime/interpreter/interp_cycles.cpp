// Cycle charging of interpreted code: issue cycles, load-latency credit and the charge paths.
#include "runtime/interpreter/interp_cycles.h"

#include <cstring>

#include "runtime/data_shard.h"
#include "runtime/interpreter/interp_cycles_inline.h"
#include "runtime/lockstep.h"
#include "runtime/memory.h"
#include "runtime/timed_loads.h"

using namespace interp;

// The batch limit opened by the first batched charge: cycles to the next service, 1..64.
static inline uint32_t open_batch_limit(void) {
    if (psx_next_service_cycle == 0 || psx_cycle_count >= psx_next_service_cycle) return 1;
    const uint64_t left = psx_next_service_cycle - psx_cycle_count;
    return left < 64 ? uint32_t(left) : 64;
}

// Adds n to the batch when it stays below its limit; false when it must be folded in instead.
static inline bool try_batch(uint32_t n) {
    if (g_psx_cyc_bb_defer >= 1) {
        if (g_psx_cyc_batch > UINT32_MAX - n) return false;
        g_psx_cyc_batch += n;
        return true;
    }
    if (g_psx_cyc_batch == 0 && g_psx_cyc_batch_limit == 0) g_psx_cyc_batch_limit = open_batch_limit();
    if (uint64_t(g_psx_cyc_batch) + n >= g_psx_cyc_batch_limit) return false;
    g_psx_cyc_batch += n;
    return true;
}

extern "C" void psx_cpu_charge(uint32_t cycles) {
    uint32_t m = cycles;
    if (g_psx_gcs_recip_q16 != kUnscaled) {
        const uint64_t scaled = uint64_t(cycles) * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
        g_psx_gcs_frac = uint32_t(scaled & 0xFFFF);
        m = uint32_t(scaled >> 16);
        if (m == 0) return;
    }
    if (g_ls_replay_active || g_event_step_conservative)
        psx_advance_cycles_slow(m);
    else
        psx_advance_cycles(m);
}

extern "C" void psx_cyc_charge(uint32_t cycles) {
    if (g_psx_gcs_recip_q16 != kUnscaled) {
        if (!g_psx_gcs_batch) {
            psx_cpu_charge(cycles);
            return;
        }
        const uint64_t scaled = uint64_t(cycles) * g_psx_gcs_recip_q16 + g_psx_gcs_frac;
        g_psx_gcs_frac = uint32_t(scaled & 0xFFFF);
        const uint32_t m = uint32_t(scaled >> 16);
        if (m == 0) return;
        if (!g_ls_replay_active && !g_event_step_conservative && !psx_in_device_service && try_batch(m)) return;
        psx_advance_cycles(m);
        return;
    }
    if (g_ls_replay_active || g_event_step_conservative) {
        psx_advance_cycles(cycles);
        return;
    }
    if (psx_in_device_service) {
        psx_cycle_count += cycles;
        return;
    }
    if (uint32_t* acc = g_psx_cyc_local_acc) {
        const uint32_t sum = *acc + cycles;
        if (sum >= *acc && sum <= 0x0FFFFFFFu) {
            *acc = sum;
            return;
        }
        const uint32_t old = *acc;
        *acc = cycles;
        g_psx_cyc_local_acc = nullptr;
        psx_advance_cycles(old);
        g_psx_cyc_local_acc = acc;
        return;
    }
    if (try_batch(cycles)) return;
    if (g_psx_cyc_batch > UINT32_MAX - cycles) {
        psx_cycle_count += g_psx_cyc_batch;
        g_psx_cyc_batch = 0;
    }
    cyc_fold_in(cycles);
}

extern "C" void interp_cyc_step(CPUState* cpu, uint32_t reg_mask, uint32_t written_reg) {
    cyc_step(cpu, reg_mask, written_reg);
}

void interp_cyc_load_account(CPUState* cpu, uint32_t loaded_reg, uint32_t reg_mask) {
    uint8_t& credit = cpu->read_absorb[cpu->read_absorb_which];
    if (credit)
        --credit;
    else
        psx_cyc_charge(1);
    cyc_clear_overlaps(cpu, reg_mask);
    const uint32_t previous = cpu->ld_which;
    const bool had_pending = previous < kNoReg;
    cyc_place_pending(cpu, loaded_reg);
    // The earlier load's credit ends unused: this load's latency replaces it.
    cpu->read_absorb[(cpu->read_absorb_which | previous) & 31] = 0;
    cpu->read_absorb_which = 0;
    cpu->ld_absorb = 5;
    psx_cyc_charge(had_pending ? 5 : 7);
    cpu->ld_which = uint8_t(loaded_reg);
}

static inline bool load_delay_on(void) {
    static const bool on = psx_load_delay_enabled() != 0;
    return on;
}

// Main RAM reached directly: not KSEG2, below 8 MiB physical, no lockstep and no data-shard
// capture watching the access.
static inline const uint8_t* fast_ram(uint32_t address) {
    if (address >= 0xC0000000u || (address & 0x1FFFFFFFu) >= 0x00800000u) return nullptr;
    if (g_ls_mode != 0 || g_ls_replay_active || g_ds_recording) return nullptr;
    return g_psx_ram + (address & 0x1FFFFFFFu & g_psx_ram_mask);
}

extern "C" uint32_t psx_cyc_load_word(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask) {
    const uint8_t* p = fast_ram(address);
    if (!p) return psx_cyc_load_word_slow(cpu, address, loaded_reg, reg_mask);
    if (load_delay_on()) interp_cyc_load_account(cpu, loaded_reg, reg_mask);
    uint32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

extern "C" uint32_t psx_cyc_load_half(CPUState* cpu, uint32_t address, uint32_t loaded_reg, uint32_t reg_mask) {
    const uint8_t* p = fast_ram(address);
    if (!p) return psx_cyc_load_half_slow(cpu, address, loaded_reg, reg_mask);
    if (load_delay_on()) interp_cyc_load_account(cpu, loaded_reg, reg_mask);
    uint16_t value;
    std::memcpy(&value, p, 2);
    return value;
}
