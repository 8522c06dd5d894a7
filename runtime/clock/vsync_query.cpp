// Vsync-query replacement: the replayed mode -1 path, its fallbacks and event-horizon skipping.
#include "runtime/clock/vsync_query.h"

#include <cstdio>

#include "runtime/clock/clock.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/clock/load_timing.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exec_state.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"

namespace {
constexpr uint32_t kMaxSites = 48;
constexpr uint32_t kGpustat = 0x1F801814u;
constexpr uint32_t kTimer1Value = 0x1F801110u;
constexpr uint32_t kNearEvent = 64;
constexpr uint32_t kMaxHorizon = 1200064;
constexpr uint32_t kNoReg = 32;

struct SiteList {
    uint32_t pcs[kMaxSites];
    uint32_t count;
    uint64_t hits;
    uint64_t cycles;
};
}  // namespace

static uint32_t s_routine = 0;
static uint32_t s_counter_address = 0;
static uint32_t s_gpustat_ptr = 0;
static uint32_t s_timer1_ptr = 0;
static uint32_t s_timer1_cache = 0;
static int s_enabled = 1;
static int s_horizon_enabled = 1;
static int s_extra_horizon_enabled = 1;
static int s_horizon_any = 0;
static SiteList s_sites;
static SiteList s_extra_sites;
static uint64_t s_calls = 0;
static uint64_t s_handled = 0;
static uint64_t s_fallback_mode = 0;
static uint64_t s_fallback_diagnostic = 0;
static uint64_t s_fallback_layout = 0;
static PsxVsyncQueryLoadFn s_load_query = nullptr;

extern "C" void psx_vsync_query_hle_configure(uint32_t routine, uint32_t counter_address, uint32_t gpustat_ptr_address,
                                              uint32_t timer1_ptr_address, uint32_t timer1_cache_address) {
    s_routine = routine;
    s_counter_address = counter_address;
    s_gpustat_ptr = gpustat_ptr_address;
    s_timer1_ptr = timer1_ptr_address;
    s_timer1_cache = timer1_cache_address;
}

extern "C" void psx_vsync_query_hle_set_enabled(int flag) { s_enabled = flag != 0; }
extern "C" void psx_vsync_query_hle_set_horizon_enabled(int flag) { s_horizon_enabled = flag != 0; }
extern "C" void psx_vsync_query_hle_set_extra_horizon_enabled(int flag) { s_extra_horizon_enabled = flag != 0; }
extern "C" void psx_vsync_query_hle_set_horizon_any(int flag) { s_horizon_any = flag != 0; }
extern "C" void psx_vsync_query_hle_set_load_query(PsxVsyncQueryLoadFn fn) { s_load_query = fn; }

static bool in_list(const SiteList& list, uint32_t pc) {
    for (uint32_t i = 0; i < list.count; ++i) {
        if (list.pcs[i] == pc) return true;
    }
    return false;
}

static void add_site(SiteList& list, uint32_t pc) {
    if (pc == 0 || list.count >= kMaxSites || in_list(list, pc)) return;
    list.pcs[list.count++] = pc;
}

extern "C" void psx_vsync_query_hle_add_event_horizon_site(uint32_t return_address) { add_site(s_sites, return_address); }

extern "C" void psx_vsync_query_hle_add_extra_event_horizon_site(uint32_t return_address) {
    add_site(s_extra_sites, return_address);
}

extern "C" void psx_vsync_query_hle_reset_for_test(void) {
    psx_vsync_query_hle_configure(0, 0, 0, 0, 0);
    s_enabled = s_horizon_enabled = s_extra_horizon_enabled = 1;
    s_horizon_any = 0;
    s_sites = SiteList{};
    s_extra_sites = SiteList{};
    s_calls = s_handled = s_fallback_mode = s_fallback_diagnostic = s_fallback_layout = 0;
    s_load_query = nullptr;
}

extern "C" int psx_vsync_query_hle_stats_json(char* buffer, size_t size) {
    return std::snprintf(
        buffer, size,
        "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,\"calls\":%llu,"
        "\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,\"fallback_layout\":%llu,"
        "\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,\"extra_horizon_sites\":%u,"
        "\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
        s_enabled, s_horizon_enabled, s_extra_horizon_enabled, s_horizon_any, (unsigned long long)s_calls,
        (unsigned long long)s_handled, (unsigned long long)s_fallback_mode, (unsigned long long)s_fallback_diagnostic,
        (unsigned long long)s_fallback_layout, s_sites.count, (unsigned long long)s_sites.hits,
        (unsigned long long)s_sites.cycles, s_extra_sites.count, (unsigned long long)s_extra_sites.hits,
        (unsigned long long)s_extra_sites.cycles);
}

extern "C" void psx_vsync_query_hle_horizon_totals(uint64_t* out_hits, uint64_t* out_cycles) {
    if (out_hits) *out_hits = s_sites.hits + s_extra_sites.hits;
    if (out_cycles) *out_cycles = s_sites.cycles + s_extra_sites.cycles;
}

// While the CD loads, a call from a registered site first jumps guest time to the next event.
static void event_horizon(CPUState* cpu) {
    const uint32_t ra = cpu->r[31];
    const bool in_site = in_list(s_sites, ra);
    const bool in_extra = !in_site && in_list(s_extra_sites, ra);
    if (!s_horizon_enabled || !s_load_query || !s_load_query()) return;
    if (!(s_horizon_any || in_site || (in_extra && s_extra_horizon_enabled))) return;
    uint32_t n = cycles_to_next_event();
    if (n <= kNearEvent) {
        // The next interrupt is about due anyway: the drive's own interrupt is the horizon.
        const PsxCdromHooks* cd = psx_devices_cdrom();
        const uint32_t m = cd->cycles_to_irq ? cd->cycles_to_irq(0xFFFFFFFFu) : 0xFFFFFFFFu;
        if (m > kNearEvent && m < 0xFFFFFFFFu) n = m;
    }
    if (n <= kNearEvent || n > kMaxHorizon) return;
    psx_advance_cycles(n);
    SiteList& list = in_extra ? s_extra_sites : s_sites;
    ++list.hits;
    list.cycles += n;
}

// One instruction of the replayed path: its issue cycle, the end of the named registers' load
// windows, and the pending load moved into its countdown.
static void step(CPUState* cpu, uint32_t reg_mask) {
    psx_cyc_base(cpu);
    for (uint32_t m = reg_mask & ~1u; m != 0; m &= m - 1) cpu->read_absorb[__builtin_ctz(m)] = 0;
    const uint32_t pending = cpu->ld_which > kNoReg ? kNoReg : cpu->ld_which;
    cpu->read_absorb[pending] = uint8_t(cpu->ld_absorb);
    cpu->read_fudge = uint8_t(pending);
    cpu->read_absorb_which = uint8_t(cpu->read_absorb_which | (pending & 0x1F));
    cpu->ld_which = kNoReg;
}

static void store(CPUState* cpu, uint32_t pc, uint32_t offset, uint32_t address, uint32_t value) {
    g_debug_last_store_pc = pc + offset;
    cpu->write_word(address, value);
}

static constexpr uint32_t bit(uint32_t reg) { return 1u << reg; }

// The upper half a LUI loads for a data address whose low half is a signed offset.
static constexpr uint32_t upper_of(uint32_t address) { return (address + 0x8000u) & 0xFFFF0000u; }

extern "C" int psx_vsync_query_hle_enter(CPUState* cpu, uint32_t pc, uint32_t counter_address,
                                         uint32_t gpustat_ptr_address, uint32_t timer1_ptr_address,
                                         uint32_t timer1_cache_address) {
    ++s_calls;
    if (!s_enabled || cpu->r[4] != 0xFFFFFFFFu) {
        ++s_fallback_mode;
        return 0;
    }
    if (g_precise_mode) {
        ++s_fallback_diagnostic;
        return 0;
    }
    if (cpu->read_word(gpustat_ptr_address) != kGpustat || cpu->read_word(timer1_ptr_address) != kTimer1Value) {
        ++s_fallback_layout;
        return 0;
    }
    ++s_handled;
    event_horizon(cpu);

    uint32_t* r = cpu->r;
    const uint32_t sp = r[29];
    psx_icache_fetch(cpu, pc);
    step(cpu, bit(2));
    r[2] = upper_of(gpustat_ptr_address);
    r[2] = psx_cyc_load_word(cpu, gpustat_ptr_address, 2, bit(2));
    step(cpu, bit(3));
    r[3] = upper_of(timer1_ptr_address);
    r[3] = psx_cyc_load_word(cpu, timer1_ptr_address, 3, bit(3));
    psx_icache_fetch(cpu, pc + 16);
    step(cpu, bit(29));
    r[29] = sp - 32;
    step(cpu, bit(29) | bit(31));
    store(cpu, pc, 20, r[29] + 24, r[31]);
    step(cpu, bit(17) | bit(29));
    store(cpu, pc, 24, r[29] + 20, r[17]);
    step(cpu, bit(16) | bit(29));
    store(cpu, pc, 28, r[29] + 16, r[16]);
    psx_icache_fetch(cpu, pc + 32);
    // The two device reads are charged, not made: their values only feed the dropped difference.
    psx_cyc_load_word_timing_only(cpu, kGpustat, 16, bit(2));
    r[16] = 0;
    psx_cyc_load_word_timing_only(cpu, kTimer1Value, 2, bit(3));
    r[2] = 0;
    step(cpu, bit(3));
    r[3] = upper_of(timer1_cache_address);
    r[3] = psx_cyc_load_word(cpu, timer1_cache_address, 3, bit(3));
    psx_icache_fetch(cpu, pc + 48);
    step(cpu, 0);
    step(cpu, bit(2) | bit(3));
    r[2] = r[2] - r[3];
    step(cpu, bit(4));
    step(cpu, bit(2) | bit(17));
    r[17] = r[2] & 0xFFFFu;
    psx_check_interrupts_at(cpu, pc + 64);
    psx_icache_fetch(cpu, pc + 64);
    step(cpu, bit(2));
    r[2] = upper_of(counter_address);
    r[2] = psx_cyc_load_word(cpu, counter_address, 2, bit(2));
    step(cpu, 0);
    step(cpu, 0);
    psx_check_interrupts_at(cpu, pc + 304);
    psx_icache_fetch(cpu, pc + 304);
    r[31] = psx_cyc_load_word(cpu, r[29] + 24, 31, bit(29));
    r[17] = psx_cyc_load_word(cpu, r[29] + 20, 17, bit(29));
    r[16] = psx_cyc_load_word(cpu, r[29] + 16, 16, bit(29));
    step(cpu, bit(29));
    r[29] = r[29] + 32;
    psx_icache_fetch(cpu, pc + 320);
    step(cpu, bit(31));
    step(cpu, 0);
    psx_check_interrupts_at(cpu, r[31]);
    cpu->pc = r[31];
    return 1;
}

extern "C" int psx_vsync_query_hle_try(CPUState* cpu, uint32_t pc) {
    if (s_routine == 0 || pc != s_routine) return 0;
    return psx_vsync_query_hle_enter(cpu, pc, s_counter_address, s_gpustat_ptr, s_timer1_ptr, s_timer1_cache);
}
