// Probes and recorder hooks: unknown dispatches, BIOS calls, the cycle watch, the dirty break and
// the PC-probe table, reported to the debug server by the rest of the runtime.
#include "debug/commands/machine/probes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/commands/traces/frame_records.h"
#include "runtime/clock/clock.h"
#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kUnknownRecords = 65536;
constexpr uint32_t kUnknownUnique = 1024;
constexpr uint32_t kBiosRecords = 65536;
constexpr uint32_t kBiosUnique = 2048;
constexpr uint32_t kCycleHits = 1024;
constexpr uint32_t kProbeSlots = 16;

struct BiosCall {
    uint64_t seq;
    uint32_t table, index, func, a0, a1, a2, a3, ra, current, frame;
};

struct UniqueAddress {
    uint32_t physical;
    uint64_t count;
};

struct UniqueCall {
    uint32_t table, index;
    uint64_t count;
};

struct CycleHit {
    uint32_t hit;
    uint32_t pc;
    uint64_t cycles;
};

DebugUnknownDispatch* s_unknown = nullptr;
uint64_t s_unknown_total = 0;
UniqueAddress s_unknown_unique[kUnknownUnique];
uint32_t s_unknown_distinct = 0;

BiosCall* s_bios = nullptr;
uint64_t s_bios_total = 0;
UniqueCall s_bios_unique[kBiosUnique];
uint32_t s_bios_distinct = 0;

uint32_t s_last_entry = 0;

struct CycleWatch {
    bool armed = false;
    uint32_t anchor = 0, end = 0, limit = 16, hits = 0;  // anchor and end physical
    uint32_t anchor_given = 0, end_given = 0;
    bool started = false;
    uint64_t start_cycle = 0;
    uint32_t last_target = 0;
    uint64_t last_cycle = UINT64_MAX;
    CycleHit ring[kCycleHits];
} s_watch;

struct DirtyBreak {
    bool armed = false;
    uint32_t lo = 0, hi = 0;
    uint64_t hits = 0;
    uint32_t target = 0, ra = 0, a[4] = {}, sp = 0, frame = 0;
} s_break;

uint32_t s_probe_pcs[kProbeSlots];
uint32_t s_probe_count = 0;
bool s_probe_armed = false;
uint32_t s_probe_sample_max = 32;

uint32_t frame_low() { return uint32_t(debug_server_frame_count()); }

void add_probe(uint32_t pc) {
    pc &= 0x1FFFFFFFu;
    if (pc == 0 || s_probe_count >= kProbeSlots) return;
    for (uint32_t i = 0; i < s_probe_count; ++i) {
        if (s_probe_pcs[i] == pc) return;
    }
    s_probe_pcs[s_probe_count++] = pc;
}

void record_hit(uint32_t pc, uint64_t cycles) {
    s_watch.ring[s_watch.hits % kCycleHits] = CycleHit{s_watch.hits, pc, cycles};
    if (++s_watch.hits >= s_watch.limit) s_watch.armed = false;
}

void observe_cycle_watch(uint32_t target) {
    const uint32_t p = target & 0x1FFFFFFFu;
    const uint64_t now = psx_get_cycle_count();
    if (p == s_watch.last_target && now == s_watch.last_cycle) return;
    s_watch.last_target = p;
    s_watch.last_cycle = now;
    if (s_watch.end != 0) {
        if (s_watch.started && p == s_watch.end) {
            s_watch.started = false;
            record_hit(p, now - s_watch.start_cycle);
        } else if (!s_watch.started && p == s_watch.anchor) {
            s_watch.start_cycle = now;
            s_watch.started = true;
        }
    } else if (p == s_watch.anchor) {
        if (s_watch.hits < s_watch.limit) {
            record_hit(p, now);
        } else {
            s_watch.armed = false;
        }
    }
}

// One more miss at a physical address in the per-address table (linear probing).
void count_unknown(uint32_t physical) {
    for (uint32_t probe = 0, slot = (physical >> 2) % kUnknownUnique; probe < kUnknownUnique;
         ++probe, slot = (slot + 1) % kUnknownUnique) {
        UniqueAddress& u = s_unknown_unique[slot];
        if (u.count != 0 && u.physical == physical) {
            ++u.count;
            return;
        }
        if (u.count == 0) {
            u = UniqueAddress{physical, 1};
            ++s_unknown_distinct;
            return;
        }
    }
}

}  // namespace

extern "C" void psx_unknown_dispatch_record(uint32_t target, uint32_t physical, uint32_t ra, uint32_t a0, uint32_t a1) {
    if (s_unknown == nullptr) {
        s_unknown = static_cast<DebugUnknownDispatch*>(std::calloc(kUnknownRecords, sizeof(DebugUnknownDispatch)));
        if (s_unknown == nullptr) return;
    }
    const uint64_t seq = s_unknown_total++;
    s_unknown[seq % kUnknownRecords] = DebugUnknownDispatch{seq, target, physical, ra, a0, a1, frame_low()};
    count_unknown(physical);
}

extern "C" DebugUnknownDispatch crash_trace_unknown_get(uint64_t index) {
    return s_unknown != nullptr ? s_unknown[index % kUnknownRecords] : DebugUnknownDispatch{};
}

extern "C" uint64_t crash_trace_unknown_seq_get(void) { return s_unknown_total; }
extern "C" uint32_t debug_unknown_dispatch_unique(void) { return s_unknown_distinct; }

extern "C" uint32_t debug_unknown_dispatch_summary(uint32_t* physical, uint64_t* count, uint32_t max) {
    uint32_t taken = 0;
    for (; taken < max; ++taken) {
        UniqueAddress* best = nullptr;
        for (UniqueAddress& u : s_unknown_unique) {
            if (u.count != 0 && (best == nullptr || u.count > best->count)) best = &u;
        }
        if (best == nullptr) break;
        physical[taken] = best->physical;
        count[taken] = best->count;
        best->count = 0;
    }
    std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
    s_unknown_distinct = 0;
    const uint64_t held = s_unknown_total < kUnknownRecords ? s_unknown_total : kUnknownRecords;
    for (uint64_t seq = s_unknown_total - held; seq < s_unknown_total; ++seq) count_unknown(s_unknown[seq % kUnknownRecords].physical);
    return taken;
}

extern "C" void psx_bioscall_record(uint32_t table, uint32_t index, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2,
                                    uint32_t a3, uint32_t ra) {
    if (s_bios == nullptr) {
        s_bios = static_cast<BiosCall*>(std::calloc(kBiosRecords, sizeof(BiosCall)));
        if (s_bios == nullptr) return;
    }
    const uint64_t seq = s_bios_total++;
    s_bios[seq % kBiosRecords] = BiosCall{seq, table, index, func, a0, a1, a2, a3, ra, s_last_entry, frame_low()};
    for (uint32_t probe = 0, slot = ((index * 433u) ^ (table >> 2)) % kBiosUnique; probe < kBiosUnique;
         ++probe, slot = (slot + 1) % kBiosUnique) {
        UniqueCall& u = s_bios_unique[slot];
        if (u.count != 0 && u.table == table && u.index == index) {
            ++u.count;
            return;
        }
        if (u.count == 0) {
            u = UniqueCall{table, index, 1};
            ++s_bios_distinct;
            return;
        }
    }
}

extern "C" uint64_t debug_bioscall_total(void) { return s_bios_total; }

extern "C" DebugBiosCall debug_bioscall_get(uint64_t index) {
    if (s_bios == nullptr) return DebugBiosCall{};
    const BiosCall& c = s_bios[index % kBiosRecords];
    return DebugBiosCall{c.seq, c.table, c.index, c.func, c.a0, c.a1, c.a2, c.a3, c.ra, c.current, c.frame};
}

extern "C" uint32_t debug_bioscall_unique(void) { return s_bios_distinct; }

extern "C" uint64_t debug_bioscall_slot(uint32_t slot, uint32_t* table, uint32_t* index) {
    const UniqueCall& u = s_bios_unique[slot % kBiosUnique];
    *table = u.table;
    *index = u.index;
    return u.count;
}
extern "C" void debug_server_log_call_entry_fn(uint32_t address) { s_last_entry = address; }
extern "C" uint32_t debug_server_last_call_entry(void) { return s_last_entry; }

extern "C" int debug_server_dirty_break_maybe_pause(uint32_t target, const CPUState* cpu) {
    if (s_watch.armed) observe_cycle_watch(target);
    if (!s_break.armed || target < s_break.lo || target >= s_break.hi) return 0;
    s_break.armed = false;
    ++s_break.hits;
    s_break.target = target;
    s_break.ra = cpu != nullptr ? cpu->r[31] : 0;
    for (int i = 0; i < 4; ++i) s_break.a[i] = cpu != nullptr ? cpu->r[4 + i] : 0;
    s_break.sp = cpu != nullptr ? cpu->r[29] : 0;
    s_break.frame = frame_low();
    return 1;
}

extern "C" void pc_probe_parse_list(const char* text) {
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", text);
    char* save = nullptr;
    for (char* piece = strtok_r(copy, ", \t\n", &save); piece != nullptr; piece = strtok_r(nullptr, ", \t\n", &save)) {
        add_probe(uint32_t(std::strtoul(piece, nullptr, 0)));
    }
}

void debug_cycle_watch_arm(uint32_t anchor, uint32_t end, uint32_t limit) {
    s_watch = CycleWatch{};
    s_watch.armed = true;
    s_watch.anchor_given = anchor;
    s_watch.end_given = end;
    s_watch.anchor = anchor & 0x1FFFFFFFu;
    s_watch.end = end & 0x1FFFFFFFu;
    s_watch.limit = limit < 2 ? 1 : limit > kCycleHits ? kCycleHits : limit;
}

void debug_cycle_watch_clear(void) {
    const uint32_t limit = s_watch.limit;
    s_watch = CycleWatch{};
    s_watch.limit = limit;
}

DebugCycleWatchView debug_cycle_watch_view(void) {
    return DebugCycleWatchView{s_watch.armed, s_watch.anchor_given, s_watch.anchor, s_watch.end_given,
                               s_watch.end,   s_watch.limit,        s_watch.hits};
}

bool debug_cycle_watch_hit(uint32_t n, uint32_t* index, uint32_t* pc, uint64_t* cycles) {
    if (n >= s_watch.hits || n >= kCycleHits) return false;
    const CycleHit& hit = s_watch.ring[n];
    *index = hit.hit;
    *pc = hit.pc;
    *cycles = hit.cycles;
    return true;
}

void debug_dirty_break_arm(uint32_t lo, uint32_t hi) {
    const uint64_t hits = s_break.hits;
    s_break = DirtyBreak{};
    s_break.armed = true;
    s_break.lo = lo;
    s_break.hi = hi;
    s_break.hits = hits;
}

void debug_dirty_break_disarm(void) { s_break.armed = false; }

DebugDirtyBreakView debug_dirty_break_view(void) {
    return DebugDirtyBreakView{s_break.armed, s_break.lo,   s_break.hi,   s_break.hits, s_break.target, s_break.ra,
                               {s_break.a[0], s_break.a[1], s_break.a[2], s_break.a[3]}, s_break.sp, s_break.frame};
}

uint32_t debug_pc_probe_count(void) { return s_probe_count; }
uint32_t debug_pc_probe_pc(uint32_t slot) { return slot < s_probe_count ? s_probe_pcs[slot] : 0; }

void debug_pc_probe_clear(uint32_t sample_max) {
    s_probe_armed = false;
    s_probe_count = 0;
    std::memset(s_probe_pcs, 0, sizeof s_probe_pcs);
    s_probe_sample_max = sample_max;
}

bool debug_pc_probe_arm(void) {
    s_probe_armed = s_probe_count != 0;
    return s_probe_armed;
}

bool debug_pc_probe_armed(void) { return s_probe_armed; }
uint32_t debug_pc_probe_sample_max(void) { return s_probe_sample_max; }

void debug_probes_apply_env(void) {
    bool preset = false;
    if (env_switch_on("PSX_KW_INTRO_PROBE")) {
        // The preset PC lists are title data that no title configuration supplies yet: a preset
        // clears the table and adds nothing.
        s_probe_count = 0;
        preset = true;
    }
    if (const char* list = env_switch_text("PSX_PC_PROBE")) {
        if (!preset) s_probe_count = 0;
        pc_probe_parse_list(list);
    }
    if (s_probe_count > 0) {
        std::printf("psxzorv: pc_probe armed (%d pcs)\n", int(s_probe_count));
    }
    debug_pc_probe_arm();
    if (const char* watch = env_switch_text("PSX_CYC_WATCH")) {
        char* rest = nullptr;
        const uint32_t anchor = uint32_t(std::strtoul(watch, &rest, 0));
        const uint32_t end = (rest != nullptr && *rest == '-') ? uint32_t(std::strtoul(rest + 1, nullptr, 0)) : 0;
        const char* limit_text = env_switch_text("PSX_CYC_WATCH_N");
        const long limit = limit_text != nullptr ? std::strtol(limit_text, nullptr, 0) : 16;
        debug_cycle_watch_arm(anchor, end, limit < 2 ? 1u : uint32_t(limit > 1024 ? 1024 : limit));
        std::printf("psxzorv: cyc_watch armed from boot pc=0x%08X end=0x%08X n=%u\n", anchor, end, s_watch.limit);
    }
    std::fflush(stdout);
}

void debug_probes_reset(void) {
    s_unknown_total = 0;
    std::memset(s_unknown_unique, 0, sizeof s_unknown_unique);
    s_unknown_distinct = 0;
    s_bios_total = 0;
    std::memset(s_bios_unique, 0, sizeof s_bios_unique);
    s_bios_distinct = 0;
    s_last_entry = 0;
    s_watch = CycleWatch{};
    s_break = DirtyBreak{};
    debug_pc_probe_clear(32);
}
