// Idle skip: the loop detector behind the interrupt check and the skip of whole passes.
#include "runtime/clock/idle_skip.h"

#include <cstdlib>
#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mmio.h"
#include "runtime/trace/lockstep.h"

extern "C" {
int g_idle_skip_enabled = -1;
int g_idle_skip_ext = -1;
int g_idle_note_suppress = 0;
uint64_t g_idle_skip_count = 0;
uint64_t g_idle_skip_cycles = 0;
uint32_t g_idle_skip_last_pc = 0;
uint32_t g_idle_skip_last_quantum = 0;
}

namespace {
constexpr uint32_t kMaxSites = 16;
constexpr uint32_t kMaxIntermediate = 8;
constexpr uint32_t kMaxQuantum = 32768;
constexpr uint64_t kMaxSkip = 1200000;
constexpr uint32_t kStableCap = 1000000;
constexpr uint32_t kNoStore = 0xFFFFFFFFu;
constexpr int kRegNone = -1;
constexpr int kRegInvalid = -2;

struct Shape {
    uint32_t quantum;
    int reg;  // -1 none, 1..31, -2 invalid
    int change;
    bool counter;
    uint32_t intermediate;
};

struct Snapshot {
    uint32_t r[32];
    uint32_t hi, lo;
    uint32_t store_address;  // kNoStore = none
    uint32_t store_value;
};
}  // namespace

static PsxIdleHostWriter s_host_writer = nullptr;
static int s_dummy_tracker = 0;
static const uint32_t s_no_store = kNoStore;
static const uint32_t s_zero = 0;
static int* s_tracker = &s_dummy_tracker;
static const uint32_t* s_last_address = &s_no_store;
static const uint32_t* s_last_value = &s_zero;
static uint32_t s_sites[kMaxSites];
static uint32_t s_site_count = 0;
static bool s_audited_only = false;

static uint32_t s_candidate = 0;
static bool s_armed = false;
static uint64_t s_base_mmio = 0;
static uint64_t s_base_cycle = 0;
static uint64_t s_base_stores = 0;
static Snapshot s_snap;
static uint32_t s_intermediate = 0;
static Shape s_shape = {0, kRegInvalid, 0, false, 0};
static uint32_t s_stable = 0;

static int env_flag(int* value, const char* name) {
    if (*value < 0) {
        *value = env_switch_starts(name, '1') ? 1 : 0;
    }
    return *value;
}

static bool session_blocks(void) {
    const PsxExceptionHooks* h = psx_exception_hooks();
    return (h->netplay_active && h->netplay_active()) || (h->selfcheck_enabled && h->selfcheck_enabled());
}

extern "C" int psx_idle_skip_is_enabled(void) {
    if (!env_flag(&g_idle_skip_enabled, "PSX_IDLE_SKIP")) return 0;
    return session_blocks() ? 0 : 1;
}

extern "C" void psx_idle_skip_set_host_writer(PsxIdleHostWriter writer) { s_host_writer = writer; }

extern "C" void psx_idle_skip_set_store_tracker(int* tracker, const uint32_t* last_address, const uint32_t* last_value) {
    const bool real = tracker && last_address && last_value;
    s_tracker = real ? tracker : &s_dummy_tracker;
    s_last_address = real ? last_address : &s_no_store;
    s_last_value = real ? last_value : &s_zero;
}

extern "C" void psx_idle_skip_set_store_counter_sites(const uint32_t* pcs, int count) {
    s_site_count = 0;
    if (!pcs || count < 0) return;
    s_site_count = uint32_t(count) < kMaxSites ? uint32_t(count) : kMaxSites;
    std::memcpy(s_sites, pcs, s_site_count * sizeof(uint32_t));
}

static bool is_site(uint32_t pc) {
    for (uint32_t i = 0; i < s_site_count; ++i) {
        if (s_sites[i] == pc) return true;
    }
    return false;
}

static void clear_shape(void) { s_shape = Shape{0, kRegInvalid, 0, false, 0}; }

extern "C" void psx_idle_skip_reset_detector(void) {
    s_candidate = 0;
    s_armed = false;
    s_intermediate = 0;
    s_stable = 0;
    clear_shape();
}

extern "C" void psx_idle_skip_set_audited_only(int flag) {
    s_audited_only = flag != 0;
    psx_idle_skip_reset_detector();
    if (s_audited_only) *s_tracker = 0;
}

static void take_baselines(void) {
    s_base_mmio = g_mmio_access_count;
    s_base_cycle = psx_get_cycle_count();
    s_base_stores = g_guest_store_count;
}

static void rearm(uint32_t pc) {
    s_candidate = pc;
    s_armed = false;
    s_intermediate = 0;
    s_stable = 0;
    clear_shape();
    s_snap.store_address = kNoStore;
    take_baselines();
}

static void take_snapshot(const CPUState* cpu, uint32_t store_address, uint32_t store_value) {
    std::memcpy(s_snap.r, cpu->r, sizeof s_snap.r);
    s_snap.hi = cpu->hi;
    s_snap.lo = cpu->lo;
    s_snap.store_address = store_address;
    s_snap.store_value = store_value;
    s_intermediate = 0;
    take_baselines();
}

static bool counted_store_target(uint32_t address) {
    if ((address & 3) != 0 || address >= 0xC0000000u) return false;
    const uint32_t p = address & 0x1FFFFFFFu;
    return p < 0x00800000u || (p >= 0x1F800000u && p < 0x1F800400u);
}

// The pass just completed, measured against the snapshot; reg -2 or quantum 0 means invalid.
static Shape pass_shape(const CPUState* cpu, uint32_t store_address, uint32_t store_value, uint32_t intermediate) {
    Shape shape = {0, kRegNone, 0, false, intermediate};
    int differing = 0;
    for (int i = 1; i < 32; ++i) {
        if (cpu->r[i] == s_snap.r[i]) continue;
        ++differing;
        shape.reg = i;
    }
    if (differing > 1 || cpu->hi != s_snap.hi || cpu->lo != s_snap.lo) {
        shape.reg = kRegInvalid;
    } else if (differing == 1) {
        if (cpu->r[shape.reg] == s_snap.r[shape.reg] - 1)
            shape.change = -1;
        else
            shape.reg = kRegInvalid;
    }
    if (shape.reg == kRegInvalid) return shape;
    if (store_address != kNoStore) {
        const bool counts = store_address == s_snap.store_address && store_value >= 2 &&
                            store_value == s_snap.store_value - 1 && (shape.reg < 1 || cpu->r[shape.reg] == store_value);
        if (!counts) {
            shape.reg = kRegInvalid;
            return shape;
        }
        shape.counter = true;
    } else if (s_snap.store_address != kNoStore) {
        shape.reg = kRegInvalid;
        return shape;
    }
    const uint32_t quantum = uint32_t(psx_get_cycle_count() - s_base_cycle);
    if (quantum < 1 || quantum > kMaxQuantum) {
        shape.reg = kRegInvalid;
        return shape;
    }
    shape.quantum = quantum;
    return shape;
}

static bool same_shape(const Shape& a, const Shape& b) {
    return a.quantum == b.quantum && a.reg == b.reg && a.change == b.change && a.counter == b.counter &&
           a.intermediate == b.intermediate;
}

// Whole passes that reach the next enabled-interrupt event; 0 when none may be skipped.
static uint32_t passes_to_skip(const CPUState* cpu, const Shape& shape) {
    // The distance counts from the devices' time, which lags the count until the next service: a
    // distance taken as it stands would skip passes beyond the event, in every mode.
    uint64_t distance = psx_idle_cycles_to_next_observable_event();
    const uint64_t now = psx_get_cycle_count(), devices = psx_cycles_device_time();
    const uint64_t ahead = now > devices ? now - devices : 0;
    if (distance <= ahead) return 0;
    distance -= ahead;
    if (distance <= shape.quantum) return 0;
    uint64_t n = shape.intermediate != 0 ? (distance - 1) / shape.quantum : (distance + shape.quantum - 1) / shape.quantum;
    if (shape.reg >= 1) {
        const uint32_t value = cpu->r[shape.reg];
        n = value == 0 ? 0 : (n < value - 1 ? n : value - 1);
    }
    if (shape.counter) {
        const int32_t counter = int32_t(s_snap.store_value);
        n = counter <= 0 ? 0 : (n < uint64_t(counter - 1) ? n : uint64_t(counter - 1));
    }
    if (n == 0 || n * shape.quantum > kMaxSkip) return 0;
    return uint32_t(n);
}

extern "C" void psx_idle_note_check(CPUState* cpu, uint32_t pc) {
    if (g_ls_replay_active || g_idle_note_suppress) return;
    if (!psx_idle_skip_is_enabled()) {
        if (s_audited_only) *s_tracker = 0;
        return;
    }
    if (s_audited_only && !is_site(pc)) {
        if (s_candidate != 0 || s_armed || s_intermediate != 0 || s_stable != 0) psx_idle_skip_reset_detector();
        *s_tracker = 0;
        return;
    }
    if (pc == 0 || psx_get_in_exception() || g_psx_call_bail || g_precise_mode || g_ls_mode) {
        s_candidate = 0;
        s_intermediate = 0;
        s_stable = 0;
        s_armed = false;
        if (s_audited_only) *s_tracker = 0;
        return;
    }

    const bool usable = env_flag(&g_idle_skip_ext, "PSX_IDLE_SKIP_EXT") && s_host_writer && s_tracker != &s_dummy_tracker;
    *s_tracker = usable ? 1 : 0;
    const bool mmio_quiet = g_mmio_access_count == s_base_mmio;
    const bool counter_sites = usable && is_site(s_candidate != 0 ? s_candidate : pc);
    if (counter_sites && s_candidate != 0 && pc != s_candidate && s_intermediate < kMaxIntermediate && mmio_quiet) {
        ++s_intermediate;
        return;
    }

    const uint64_t stores = g_guest_store_count - s_base_stores;
    uint32_t store_address = kNoStore, store_value = 0;
    if (stores == 1 && counter_sites && counted_store_target(*s_last_address)) {
        store_address = *s_last_address;
        store_value = *s_last_value;
    } else if (stores != 0) {
        rearm(pc);
        return;
    }

    if (pc != s_candidate || !s_armed || !mmio_quiet) {
        if (pc == s_candidate && mmio_quiet) {
            take_snapshot(cpu, store_address, store_value);
            s_armed = true;
            s_stable = 0;
            clear_shape();
            return;
        }
        rearm(pc);
        return;
    }

    const Shape shape = pass_shape(cpu, store_address, store_value, s_intermediate);
    if (shape.reg == kRegInvalid) {
        s_stable = 0;
        clear_shape();
        take_snapshot(cpu, store_address, store_value);
        return;
    }
    if (same_shape(shape, s_shape)) {
        const uint32_t before = s_stable;
        if (s_stable < kStableCap) ++s_stable;
        if (before < 3) {
            take_snapshot(cpu, store_address, store_value);
            return;
        }
    } else {
        s_shape = shape;
        s_stable = 1;
        take_snapshot(cpu, store_address, store_value);
        return;
    }
    take_snapshot(cpu, store_address, store_value);
    if (shape.intermediate != 0 && !shape.counter) return;

    const uint32_t n = passes_to_skip(cpu, shape);
    if (n == 0) return;
    const uint32_t skip = n * shape.quantum;
    if (shape.reg >= 1) cpu->r[shape.reg] -= n;
    if (shape.counter) s_host_writer(store_address, store_value - n);
    ++g_idle_skip_count;
    g_idle_skip_cycles += skip;
    g_idle_skip_last_pc = pc;
    g_idle_skip_last_quantum = shape.quantum;
    psx_advance_cycles(skip);

    s_armed = true;
    s_stable = 0;
    take_snapshot(cpu, shape.counter ? store_address : kNoStore, shape.counter ? store_value - n : 0);
}
