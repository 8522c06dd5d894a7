// Native-versus-interpreter shadow comparison, its divergence records and the escape clean-up.
// Escapes arrive by long jump, so the run's state is plain file-level data.
#include "runtime/overlay/shadow/overlay_shadow.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_escape.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exec_state.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/icache.h"
#include "runtime/overlay/hold/overlay_tier_hold.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/text_append.h"
#include "runtime/trace/lockstep.h"

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr uint32_t kPassLimit = 32;
constexpr int kRecordCap = 512;
constexpr int kRecordsPerAddress = 16;
constexpr int kFollowLimit = 8192;

struct ShadowRecord {
    uint64_t seq;
    uint32_t address;
    uint32_t kind;
    int32_t index;
    uint64_t cycles_native;
    uint64_t cycles_interp;
    uint32_t trace_ops;
    uint32_t replay_ops;
    uint32_t trace_kind;
    uint32_t trace_pc;
    uint32_t trace_address;
    uint32_t trace_expected;
    uint32_t trace_actual;
    int32_t reg;
    uint32_t native_value;
    uint32_t interp_value;
    uint32_t hi;
    uint32_t lo;
};

struct Capture {
    int captured;
    uint32_t address;
    uint32_t native_r[32];
    uint32_t interp_r[32];
    uint32_t native_hi, native_lo, interp_hi, interp_lo;
};

struct Saved {
    int native_exec;
    int mmio_watch;
    int phase;
    int call_bail;
    uint32_t func_addr;
};

struct Difference {
    uint32_t kind;  // 0 none
    int32_t index;
    uint32_t native_value;
    uint32_t interp_value;
};

int s_diff_mode = 0;
uint32_t s_diff_address = 0;
int s_in_shadow = 0;
int s_escaped = 0;
uint64_t s_epoch = 0;
OverlayCandidate* s_shadowed = nullptr;
Saved s_saved;
uint64_t s_calls = 0;
uint64_t s_divergences = 0;
uint64_t s_skipped = 0;
uint64_t s_interior_gated = 0;
uint32_t s_escapes = 0;
uint32_t s_escapes_native = 0;
Capture s_capture;
ShadowRecord s_records[kRecordCap];
int s_record_count = 0;
OverlayShadowGteOps s_gte = {nullptr, nullptr, nullptr};

bool overlaps(uint32_t a, uint32_t a_len, uint32_t b, uint32_t b_len) {
    return uint64_t(a) < uint64_t(b) + b_len && uint64_t(b) < uint64_t(a) + a_len;
}

bool holds(const OverlayCandidate& c, uint32_t phys) {
    for (int r = 0; r < c.range_count; ++r) {
        if (phys >= c.range_start[r] && uint64_t(phys) < uint64_t(c.range_start[r]) + c.range_len[r]) return true;
    }
    return false;
}

bool ranges_overlap(const OverlayCandidate& a, const OverlayCandidate& b) {
    for (int i = 0; i < a.range_count; ++i) {
        for (int j = 0; j < b.range_count; ++j) {
            if (overlaps(a.range_start[i], a.range_len[i], b.range_start[j], b.range_len[j])) return true;
        }
    }
    return false;
}

void save_switches() {
    s_saved.native_exec = overlay_loader_get_native_exec();
    s_saved.mmio_watch = g_shadow_mmio_watch;
    s_saved.phase = g_exec_phase;
    s_saved.call_bail = g_psx_call_bail;
    s_saved.func_addr = g_debug_current_func_addr;
}

// Interrupt-check suppression needs no saving: the checks read the in-shadow flag itself.
void restore_native_exec() { overlay_registry_set_native_exec(s_saved.native_exec); }

void restore_all() {
    restore_native_exec();
    g_shadow_mmio_watch = s_saved.mmio_watch;
    g_exec_phase = s_saved.phase;
    g_psx_call_bail = s_saved.call_bail;
    g_debug_current_func_addr = s_saved.func_addr;
}

void bar(OverlayCandidate* c) {
    c->diff_passes = 0;
    c->device_touch = 1;
}

void settle_pending_flush(uint32_t argument) {
    PsxOverlayFlushFn flush = g_overlay_flush_pending_cycles;
    g_overlay_flush_pending_cycles = nullptr;
    if (flush != nullptr) flush(argument);
}

void clean_up() {
    if (s_shadowed != nullptr) bar(s_shadowed);
    if (s_gte.replay_end != nullptr) s_gte.replay_end();
    psx_cycle_replay_end();
    psx_icache_shadow_abort();
    ls_shadow_abort();
    ++s_escapes;
    if (s_shadowed != nullptr) {
        ++s_escapes_native;
        if (s_gte.speculative_end != nullptr) s_gte.speculative_end();
    }
    restore_all();
    s_in_shadow = 0;
    s_shadowed = nullptr;
}

// The first difference in the order of the kinds.
Difference compare(const CPUState& n, const CPUState& i, uint64_t native_cycles, uint64_t interp_cycles) {
    if (n.pc != i.pc) return {1, -1, n.pc, i.pc};
    for (int r = 0; r < 32; ++r) {
        if (n.r[r] != i.r[r]) return {2, r, n.r[r], i.r[r]};
    }
    if (n.hi != i.hi) return {3, -1, n.hi, i.hi};
    if (n.lo != i.lo) return {4, -1, n.lo, i.lo};
    for (int r = 0; r < 32; ++r) {
        if (n.cop0[r] != i.cop0[r]) return {5, r, n.cop0[r], i.cop0[r]};
    }
    for (int r = 0; r < 32; ++r) {
        if (n.gte_data[r] != i.gte_data[r]) return {6, r, n.gte_data[r], i.gte_data[r]};
    }
    for (int r = 0; r < 32; ++r) {
        if (n.gte_ctrl[r] != i.gte_ctrl[r]) return {7, r, n.gte_ctrl[r], i.gte_ctrl[r]};
    }
    if (n.muldiv_ready_cycle != i.muldiv_ready_cycle) {
        return {8, -1, uint32_t(n.muldiv_ready_cycle), uint32_t(i.muldiv_ready_cycle)};
    }
    if (n.gte_ready_cycle != i.gte_ready_cycle) return {9, -1, uint32_t(n.gte_ready_cycle), uint32_t(i.gte_ready_cycle)};
    for (int r = 0; r < 33; ++r) {
        if (n.read_absorb[r] != i.read_absorb[r]) return {10, r, n.read_absorb[r], i.read_absorb[r]};
    }
    if (n.read_absorb_which != i.read_absorb_which) return {11, -1, n.read_absorb_which, i.read_absorb_which};
    if (n.read_fudge != i.read_fudge) return {12, -1, n.read_fudge, i.read_fudge};
    if (n.ld_which != i.ld_which) return {13, -1, n.ld_which, i.ld_which};
    if (n.ld_absorb != i.ld_absorb) return {14, -1, n.ld_absorb, i.ld_absorb};
    if (native_cycles != interp_cycles) return {15, -1, uint32_t(native_cycles), uint32_t(interp_cycles)};
    return {0, -1, 0, 0};
}

struct ReplayReport {
    uint32_t trace_ops;
    uint32_t replay_ops;
    int kind;
    uint32_t pc, address, expected, actual;
    int faithful;
};

void append_record(uint32_t address, const Difference& d, uint64_t native_cycles, uint64_t interp_cycles,
                   const ReplayReport& replay) {
    if (s_record_count >= kRecordCap) return;
    int same = 0;
    for (int k = 0; k < s_record_count; ++k) same += s_records[k].address == address ? 1 : 0;
    if (same >= kRecordsPerAddress) return;
    ShadowRecord& r = s_records[s_record_count++];
    r = ShadowRecord{};
    r.seq = s_calls;
    r.address = address;
    r.kind = d.kind;
    r.index = d.index;
    r.cycles_native = native_cycles;
    r.cycles_interp = interp_cycles;
    r.trace_ops = replay.trace_ops;
    r.replay_ops = replay.replay_ops;
    r.trace_kind = uint32_t(replay.kind);
    r.trace_pc = replay.pc;
    r.trace_address = replay.address;
    r.trace_expected = replay.expected;
    r.trace_actual = replay.actual;
    r.reg = d.kind == 2 ? d.index : -1;
    r.native_value = d.native_value;
    r.interp_value = d.interp_value;
    r.hi = d.kind == 3 ? 1 : 0;
    r.lo = d.kind == 4 ? 1 : 0;
}

// The unit on `copy`, then the calls it left until control is back at the return address.
void native_half(CPUState* copy, OverlayCandidate* c, uint32_t target, uint32_t return_address) {
    if (!tier_native_allowed(target & kPhys)) return;
    s_shadowed = c;
    overlay_registry_call_unit(copy, *c);
    for (int calls = 0; copy->pc != 0 && g_psx_call_bail == 0; ++calls) {
        if (copy->pc == return_address || calls >= kFollowLimit) break;
        const uint32_t pc = copy->pc;
        copy->pc = 0;
        const int phase = g_exec_phase;
        g_exec_phase = 3;
        psx_dispatch_call(copy, pc, return_address);
        g_exec_phase = phase;
    }
    s_shadowed = nullptr;
}

const char* const kRegNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                   "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                   "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

}  // namespace

extern "C" int cand_selected_for_diff(const OverlayCandidate* candidate) {
    if (candidate == nullptr) return 0;
    if (s_diff_address == 0) return 1;
    const uint32_t a = s_diff_address;
    if (candidate->entry == a || holds(*candidate, a)) return 1;
    const int count = overlay_registry_candidate_count();
    for (int i = 0; i < count; ++i) {
        const OverlayCandidate* other = overlay_registry_candidate(i);
        if (other->entry == a && ranges_overlap(*other, *candidate)) return 1;
    }
    return 0;
}

extern "C" void run_shadow_diff(CPUState* cpu, OverlayCandidate* candidate, uint32_t target) {
    s_in_shadow = 1;
    s_escaped = 0;
    s_epoch = psx_exception_setjmp_epoch();
    save_switches();
    overlay_registry_set_native_exec(0);
    static CPUState start;
    static CPUState interpreted;
    start = *cpu;
    const uint32_t return_address = start.r[31];
    const uint64_t start_cycle = psx_get_cycle_count();

    ReplayReport replay{};
    int replayable = 0;
    int broken = 0;
    if (psx_icache_shadow_record_begin() != 0) {
        if (ls_shadow_record_begin() != 0) {
            dirty_ram_dispatch(cpu, target, return_address);
            replayable = ls_shadow_record_end(&replay.trace_ops, &broken);
        } else {
            dirty_ram_dispatch(cpu, target, return_address);
        }
    } else {
        dirty_ram_dispatch(cpu, target, return_address);
    }
    ++s_calls;
    interpreted = *cpu;
    const uint64_t interp_cycles = psx_get_cycle_count() - start_cycle;

    if (!replayable || broken) {
        ++s_skipped;
        psx_icache_shadow_abort();
        restore_native_exec();
        s_in_shadow = 0;
        return;
    }

    static CPUState native;
    native = start;
    uint64_t native_end = start_cycle;
    bool started = false;
    if (ls_shadow_replay_begin() != 0) {
        if (psx_icache_shadow_replay_begin() != 0) {
            if (psx_cycle_replay_begin(start_cycle) != 0) {
                if (s_gte.replay_begin == nullptr || s_gte.replay_begin() != 0) {
                    started = true;
                    native_half(&native, candidate, target, return_address);
                    if (s_gte.replay_end != nullptr) s_gte.replay_end();
                }
                native_end = psx_cycle_replay_end();
                if (!started) native_end = start_cycle;
            }
            psx_icache_shadow_replay_end();
        }
        replay.faithful = ls_shadow_replay_end(&replay.replay_ops, &replay.kind, &replay.pc, &replay.address,
                                               &replay.expected, &replay.actual);
    }
    const int escaped = s_escaped;
    psx_icache_shadow_abort();
    g_debug_current_func_addr = s_saved.func_addr;
    g_psx_call_bail = s_saved.call_bail;
    const uint64_t native_cycles = native_end - start_cycle;

    Difference d{};
    if (!started || !replay.faithful) {
        d = {16, -1, 0, 0};
    } else {
        d = compare(native, interpreted, native_cycles, interp_cycles);
    }
    if (d.kind == 0 && escaped) d = {18, -1, 0, 0};
    if (d.kind == 0) {
        if (candidate->diff_passes < kPassLimit) ++candidate->diff_passes;
    } else {
        bar(candidate);
        ++s_divergences;
        if (escaped && candidate->state != 2) {
            overlay_registry_blacklist(*candidate);
            overlay_msg_record("blacklist shadow scheduler divergence 0x%08X", unsigned(candidate->entry));
        }
        if (!s_capture.captured) {
            s_capture.captured = 1;
            s_capture.address = candidate->entry;
            std::memcpy(s_capture.native_r, native.r, sizeof native.r);
            std::memcpy(s_capture.interp_r, interpreted.r, sizeof interpreted.r);
            s_capture.native_hi = native.hi;
            s_capture.native_lo = native.lo;
            s_capture.interp_hi = interpreted.hi;
            s_capture.interp_lo = interpreted.lo;
        }
        append_record(candidate->entry, d, native_cycles, interp_cycles, replay);
    }
    restore_native_exec();
    s_in_shadow = 0;
}

extern "C" void overlay_loader_set_diff_mode(int on) { s_diff_mode = on != 0 ? 1 : 0; }

extern "C" void overlay_loader_get_shadow_summary(uint64_t* shadow_calls, uint64_t* divergences, uint32_t* first_address) {
    if (shadow_calls != nullptr) *shadow_calls = s_calls;
    if (divergences != nullptr) *divergences = s_divergences;
    if (first_address != nullptr) *first_address = s_capture.captured ? s_capture.address : 0;
}

extern "C" int overlay_loader_dump_shadow(char* buffer, int size) {
    int used = text_append(buffer, size_t(std::max(size, 0)), 0,
                     "{\"diff_mode\":%d,\"shadow_calls\":%llu,\"divergences\":%llu,\"skipped_device\":%llu,"
                     "\"interior_gated\":%llu,\"in_shadow\":%d,\"native_exec\":%d,\"escapes\":%u,\"escapes_native\":%u,"
                     "\"records\":[",
                     s_diff_mode, (unsigned long long)s_calls, (unsigned long long)s_divergences,
                     (unsigned long long)s_skipped, (unsigned long long)s_interior_gated, s_in_shadow,
                     overlay_loader_get_native_exec(), s_escapes, s_escapes_native);
    for (int k = 0; k < s_record_count && used < size - 200; ++k) {
        const ShadowRecord& r = s_records[k];
        used = text_append(buffer, size_t(std::max(size, 0)), used,
                      "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"kind\":%d,\"index\":%d,\"reg\":%d,\"reg_native\":\"0x%08X\","
                      "\"reg_interp\":\"0x%08X\",\"hi\":%d,\"lo\":%d,\"ram_off\":%lld,\"ram_native\":\"0x%08X\","
                      "\"ram_interp\":\"0x%08X\",\"cycle_native\":%llu,\"cycle_interp\":%llu,\"trace_ops\":%u,"
                      "\"replay_ops\":%u,\"trace_kind\":%d,\"trace_pc\":\"0x%08X\",\"trace_addr\":\"0x%08X\","
                      "\"trace_expected\":\"0x%08X\",\"trace_actual\":\"0x%08X\"}",
                      k > 0 ? "," : "", (unsigned long long)r.seq, r.address, int(r.kind), r.index, r.reg,
                      r.native_value, r.interp_value, int(r.hi), int(r.lo), -1LL, 0u, 0u,
                      (unsigned long long)r.cycles_native, (unsigned long long)r.cycles_interp, r.trace_ops,
                      r.replay_ops, int(r.trace_kind), r.trace_pc, r.trace_address, r.trace_expected, r.trace_actual);
    }
    return text_append(buffer, size_t(std::max(size, 0)), used, "]}");
}

extern "C" int overlay_loader_dump_shadow_detail(char* buffer, int size) {
    int used = text_append(buffer, size_t(std::max(size, 0)), 0, "{\"captured\":%d,\"addr\":\"0x%08X\",\"regs\":[", s_capture.captured, s_capture.address);
    bool first = true;
    for (int r = 0; r < 32; ++r) {
        if (s_capture.native_r[r] == s_capture.interp_r[r]) continue;
        used = text_append(buffer, size_t(std::max(size, 0)), used, "%s{\"r\":%d,\"name\":\"%s\",\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}",
                      first ? "" : ",", r, kRegNames[r], s_capture.native_r[r], s_capture.interp_r[r]);
        first = false;
    }
    return text_append(buffer, size_t(std::max(size, 0)), used,
                  "],\"hi\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"},\"lo\":{\"native\":\"0x%08X\",\"interp\":\"0x%08X\"}}",
                  s_capture.native_hi, s_capture.interp_hi, s_capture.native_lo, s_capture.interp_lo);
}

extern "C" void overlay_loader_shadow_escape_fixup(uint64_t epoch) {
    settle_pending_flush(uint32_t(epoch));
    if (s_in_shadow && s_epoch >= epoch) clean_up();
}

extern "C" void overlay_loader_shadow_scheduler_escape_fixup(void) {
    settle_pending_flush(0);
    if (s_in_shadow) clean_up();
}

extern "C" int overlay_loader_shadow_native_thread_switch_bail(void) {
    if (!s_in_shadow || s_shadowed == nullptr) return 0;
    s_escaped = 1;
    g_psx_call_bail = 1;
    return 1;
}

extern "C" int psx_overlay_shadow_diff_active(void) { return s_in_shadow; }

void overlay_shadow_set_address(uint32_t address) { s_diff_address = address & kPhys; }

bool overlay_shadow_wanted(const OverlayCandidate& candidate, uint32_t target) {
    if (!s_diff_mode || s_in_shadow || (target & kPhys) < 0x10000u) return false;
    if (s_diff_address == 0 && candidate.diff_passes >= kPassLimit) return false;
    return cand_selected_for_diff(&candidate) != 0;
}

const OverlayCandidate* overlay_shadow_candidate(void) { return s_shadowed; }

void overlay_shadow_count_interior_gated(void) { ++s_interior_gated; }

void overlay_shadow_reset(void) {
    s_diff_mode = 0;
    s_diff_address = 0;
    s_in_shadow = 0;
    s_escaped = 0;
    s_shadowed = nullptr;
    s_calls = s_divergences = s_skipped = s_interior_gated = 0;
    s_escapes = s_escapes_native = 0;
    s_capture = Capture{};
    s_record_count = 0;
}

void overlay_shadow_set_gte_ops(const OverlayShadowGteOps* ops) {
    s_gte = ops != nullptr ? *ops : OverlayShadowGteOps{nullptr, nullptr, nullptr};
}
