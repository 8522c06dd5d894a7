// Block and function lockstep: translated code records its memory accesses between two block
// leaders or from a function's entry to its exit, the interpreter replays the same code from a
// snapshot taken before it ran, and the first divergence is kept for the debug server.
#include "runtime/trace/lockstep_windows.h"

#include <cstdio>

#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/exception_hooks.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/lockstep.h"

extern "C" {
int32_t g_ls_dirty_observe = 0;
}

namespace {

constexpr uint32_t kPhys = 0x1FFFFFFFu;
constexpr int kBlockSteps = 512;
constexpr uint32_t kFuncSteps = 250000;
constexpr uint32_t kKeptOps = 48;

struct Divergence {
    int found;
    int kind;
    uint32_t frame;
    uint32_t where;  // block leader or function entry
    uint32_t pc;
    uint32_t address;
    uint32_t expected;
    uint32_t actual;
    int reg;
    uint32_t trace_ops;
    uint32_t replay_ops;
    uint32_t steps;
    int index;
    uint32_t kept;
    LsOp ops[kKeptOps];
};

struct BlockLockstep {
    uint32_t first, last;
    int record_only;
    int armed;
    uint32_t leader;
    CPUState snapshot;
    uint64_t checked;
    Divergence div;
};

struct FuncLockstep {
    uint32_t first, last;
    int record_only;
    int armed;
    uint32_t entry;
    uint32_t start_pc;
    uint32_t frame;
    int snapshot_taken;
    CPUState snapshot;
    int broken;
    uint64_t checked, skipped_irq, skipped_overflow, skipped_unhandled, conflicts, disabled;
    Divergence div;
};

BlockLockstep s_block;
FuncLockstep s_func;
CPUState s_scratch;

const char* const kBlockKinds[] = {"none", "reg", "hi", "lo", "write-val", "read-addr", "write-addr", "trace-exhausted",
                                   "compiled-extra-ops", "path-cap"};
const char* const kFuncKinds[] = {"none", "gpr", "hi", "lo", "pc", "write-val", "read-addr", "write-addr",
                                  "trace-exhausted", "trace-leftover", "path-cap", "unsupported"};

bool in_ram_window(uint32_t pc) {
    const uint32_t p = pc & kPhys;
    return p >= 0x10000u && p < g_psx_ram_size;
}

bool in_window(uint32_t frame, uint32_t first, uint32_t last) { return frame >= first && frame <= last; }

void fill(Divergence& d, int kind, uint32_t frame, uint32_t where, uint32_t pc, uint32_t address, uint32_t expected,
          uint32_t actual) {
    const LsTraceState t = ls_trace_state();
    d.found = 1;
    d.kind = kind;
    d.frame = frame;
    d.where = where;
    d.pc = pc;
    d.address = address;
    d.expected = expected;
    d.actual = actual;
    d.trace_ops = t.count;
    d.replay_ops = t.replayed;
    d.index = int(t.replayed);
    d.kept = t.count < kKeptOps ? t.count : kKeptOps;
    for (uint32_t i = 0; i < d.kept; ++i) d.ops[i] = t.ops[i];
}

// The hook's divergence as a report kind: read, write-address, write-value.
int hook_kind(int div_kind, int read, int write_address, int write_value) {
    if (div_kind == LS_DIV_READ) return read;
    if (div_kind == LS_DIV_WRITE) return write_address;
    return write_value;
}

// Replays from the block snapshot's leader up to `leader`; true when the replay diverged.
bool replay_block(uint32_t leader, uint32_t frame) {
    s_scratch = s_block.snapshot;
    uint32_t pc = s_block.leader | 0x80000000u;
    InterpUnsupportedState guest;
    interp_unsupported_save(&guest);
    ls_trace_replay();
    for (int i = 0; i < kBlockSteps; ++i) {
        if ((pc & kPhys) == (leader & kPhys)) break;
        ls_trace_set_replay_pc(pc);
        uint32_t next = 0;
        const int transferred = exec_one(&s_scratch, pc, &next);
        const LsTraceState t = ls_trace_state();
        if (t.div_kind != LS_DIV_NONE || t.exhausted || transferred) break;
        pc = next;
    }
    interp_unsupported_restore(&guest);
    const LsTraceState t = ls_trace_state();
    ls_trace_stop();
    ++s_block.checked;
    if (t.div_kind == LS_DIV_NONE && !t.exhausted) return false;
    const int kind = t.div_kind == LS_DIV_NONE ? 7 : hook_kind(t.div_kind, 5, 6, 4);
    fill(s_block.div, kind, frame, s_block.leader, t.div_pc, t.div_address, t.div_expected, t.div_actual);
    return true;
}

void func_leader(uint32_t pc, const CPUState* cpu) {
    if (s_func.snapshot_taken || s_func.div.found || g_ls_mode != 0) return;
    s_func.snapshot = *cpu;
    s_func.snapshot_taken = 1;
    s_func.start_pc = pc | 0x80000000u;
    ls_trace_record();
}

int trace_ops_json(char* buffer, size_t size, int used, const Divergence& d) {
    for (uint32_t i = 0; i < d.kept; ++i) {
        if (used < 0 || size_t(used) + kKeptOps >= size) break;
        const LsOp& op = d.ops[i];
        used += std::snprintf(buffer + used, size - size_t(used), "%s%c%d:%08X=%08X", i > 0 ? "," : "",
                              op.is_write ? 'W' : 'R', op.size, op.address, op.value);
    }
    return used;
}

int finish(char* buffer, size_t size, int used) {
    if (used < 0) return 0;
    if (size_t(used) < size) used += std::snprintf(buffer + used, size - size_t(used), "]}");
    return size_t(used) < size ? used : int(size - 1);
}

}  // namespace

extern "C" void ls_set_window(uint32_t first, uint32_t last) {
    s_block.first = first;
    s_block.last = last;
}

extern "C" void ls_set_record_only(int flag) { s_block.record_only = flag != 0; }

extern "C" void ls_at_leader(uint32_t pc, CPUState* cpu) {
    if (cpu == nullptr) return;
    if (s_func.armed) {
        func_leader(pc, cpu);
        return;
    }
    if (s_block.last == 0 || s_block.div.found || g_ls_replay_active) return;
    const uint32_t frame = psx_exception_frame();
    if (!in_window(frame, s_block.first, s_block.last)) {
        if (s_block.armed) {
            ls_trace_stop();
            s_block.armed = 0;
        }
        return;
    }
    if (s_block.armed && g_ls_mode == 1) {
        ls_trace_stop();
        s_block.armed = 0;
        if (s_block.record_only) {
            ++s_block.checked;
        } else if (replay_block(pc, frame)) {
            return;
        }
    }
    if (in_ram_window(pc) && g_ls_dirty_observe == 0 && g_ls_mode == 0) {
        s_block.snapshot = *cpu;
        s_block.leader = pc;
        s_block.armed = 1;
        ls_trace_record();
    }
}

extern "C" int ls_get_diverge_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const Divergence& d = s_block.div;
    const int kind = d.kind >= 0 && d.kind <= 9 ? d.kind : 0;
    int used = std::snprintf(buffer, size,
                             "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"block\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
                             "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":0,\"blocks_checked\":%llu,"
                             "\"window\":[%u,%u],\"div_idx\":%d,\"trace\":[",
                             d.found, kBlockKinds[kind], d.frame, d.where, d.pc, d.address, d.expected, d.actual,
                             (unsigned long long)s_block.checked, s_block.first, s_block.last, d.index);
    if (used >= 0 && size_t(used) < size) used = trace_ops_json(buffer, size, used, d);
    return finish(buffer, size, used);
}

extern "C" void ls_func_set_window(uint32_t first, uint32_t last) {
    s_func.first = first;
    s_func.last = last;
}

extern "C" void ls_func_set_record_only(int flag) { s_func.record_only = flag != 0; }

extern "C" void ls_func_enter(uint32_t entry, CPUState* cpu) {
    if (cpu == nullptr || s_func.last == 0 || s_func.div.found) return;
    if (g_ls_replay_active || g_ls_mode != 0 || s_func.armed) {
        ++s_func.conflicts;
        return;
    }
    if (psx_get_in_exception() != 0) {
        ++s_func.skipped_irq;
        return;
    }
    const uint32_t frame = psx_exception_frame();
    if (!in_window(frame, s_func.first, s_func.last)) {
        ++s_func.disabled;
        return;
    }
    if (!in_ram_window(entry)) return;
    s_func.armed = 1;
    s_func.entry = entry;
    s_func.frame = frame;
    s_func.broken = 0;
    s_func.snapshot_taken = 0;
}

extern "C" void lsf_replay_and_compare(const CPUState* exit_state, uint32_t frame, uint32_t start_pc) {
    s_scratch = s_func.snapshot;
    uint32_t pc = start_pc;
    uint32_t steps = 0;
    bool reached = false;
    bool unsupported = false;
    InterpUnsupportedState guest;
    interp_unsupported_save(&guest);
    ls_trace_replay();
    interp_clear_unsupported();
    for (;;) {
        if (exit_state->pc != 0 && (pc & kPhys) == (exit_state->pc & kPhys) &&
            ls_trace_state().replayed == ls_trace_state().count) {
            reached = true;
            break;
        }
        if (steps >= kFuncSteps) break;
        ls_trace_set_replay_pc(pc);
        uint32_t next = 0;
        const int transferred = exec_one(&s_scratch, pc, &next);
        ++steps;
        if (interp_unsupported() != 0) {
            unsupported = true;
            break;
        }
        const LsTraceState t = ls_trace_state();
        if (t.div_kind != LS_DIV_NONE || t.exhausted) break;
        pc = transferred ? s_scratch.pc : next;
    }
    interp_unsupported_restore(&guest);
    const LsTraceState t = ls_trace_state();
    ls_trace_stop();
    ++s_func.checked;
    Divergence& d = s_func.div;
    if (unsupported) {
        fill(d, 11, frame, s_func.entry, pc, 0, 0, 0);
    } else if (t.div_kind != LS_DIV_NONE) {
        fill(d, hook_kind(t.div_kind, 6, 7, 5), frame, s_func.entry, t.div_pc, t.div_address, t.div_expected, t.div_actual);
    } else if (t.exhausted) {
        fill(d, 8, frame, s_func.entry, pc, 0, t.count, t.replayed);
    } else if (!reached && exit_state->pc != 0) {
        fill(d, 10, frame, s_func.entry, pc, 0, exit_state->pc, pc);
    } else if (t.count != t.replayed) {
        fill(d, 9, frame, s_func.entry, pc, 0, t.count, t.replayed);
    } else if ((pc & kPhys) != (exit_state->pc & kPhys)) {
        fill(d, 4, frame, s_func.entry, pc, 0, exit_state->pc, pc);
    } else {
        for (int r = 0; r < 32 && !d.found; ++r) {
            if (s_scratch.r[r] != exit_state->r[r]) {
                fill(d, 1, frame, s_func.entry, pc, 0, s_scratch.r[r], exit_state->r[r]);
                d.reg = r;
            }
        }
        if (!d.found && s_scratch.hi != exit_state->hi) fill(d, 2, frame, s_func.entry, pc, 0, s_scratch.hi, exit_state->hi);
        if (!d.found && s_scratch.lo != exit_state->lo) fill(d, 3, frame, s_func.entry, pc, 0, s_scratch.lo, exit_state->lo);
    }
    if (d.found) d.steps = steps;
}

extern "C" void ls_func_exit(uint32_t entry, CPUState* cpu, int valid) {
    if (!s_func.armed) return;
    if (g_ls_mode == 1) ls_trace_stop();
    s_func.armed = 0;
    if (entry != s_func.entry) {
        ++s_func.conflicts;
    } else if (!s_func.snapshot_taken || cpu == nullptr || !valid) {
        ++s_func.skipped_unhandled;
    } else if (s_func.broken) {
        ++s_func.skipped_irq;
    } else if (ls_trace_state().overflow) {
        ++s_func.skipped_overflow;
    } else if (s_func.record_only) {
        ++s_func.checked;
    } else {
        lsf_replay_and_compare(cpu, s_func.frame, s_func.start_pc);
    }
}

extern "C" int ls_get_func_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const Divergence& d = s_func.div;
    const int kind = d.kind >= 0 && d.kind <= 11 ? d.kind : 0;
    int used = std::snprintf(
        buffer, size,
        "{\"found\":%d,\"kind\":\"%s\",\"frame\":%u,\"entry\":\"0x%08X\",\"pc\":\"0x%08X\",\"addr\":\"0x%08X\","
        "\"interp_expected\":\"0x%08X\",\"compiled_actual\":\"0x%08X\",\"reg\":%d,\"segments_checked\":%llu,"
        "\"skipped_irq\":%llu,\"skipped_overflow\":%llu,\"skipped_unhandled\":%llu,\"skipped_conflict\":%llu,"
        "\"skipped_disabled\":%llu,\"window\":[%u,%u],\"trace_ops\":%u,\"replay_ops\":%u,\"steps\":%u,\"div_idx\":%d,\"trace\":[",
        d.found, kFuncKinds[kind], d.frame, d.where, d.pc, d.address, d.expected, d.actual, d.reg,
        (unsigned long long)s_func.checked, (unsigned long long)s_func.skipped_irq, (unsigned long long)s_func.skipped_overflow,
        (unsigned long long)s_func.skipped_unhandled, (unsigned long long)s_func.conflicts, (unsigned long long)s_func.disabled,
        s_func.first, s_func.last, d.trace_ops, d.replay_ops, d.steps, d.index);
    if (used >= 0 && size_t(used) < size) used = trace_ops_json(buffer, size, used, d);
    return finish(buffer, size, used);
}

void ls_func_note_exception(void) {
    if (s_func.armed) s_func.broken = 1;
}

bool ls_windows_armed(void) { return s_func.armed != 0 || s_block.armed != 0; }

void ls_windows_reset(void) {
    s_block = BlockLockstep{};
    s_func = FuncLockstep{};
    ls_trace_stop();
}
