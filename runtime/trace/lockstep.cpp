// Lockstep recorder: the memory-operation trace shared by block, function and shadow comparison,
// and the shadow record and replay brackets.
#include "runtime/trace/lockstep.h"

#include "runtime/trace/lockstep_windows.h"

extern "C" {
int32_t g_ls_mode = 0;
int32_t g_ls_replay_active = 0;
int32_t g_ls_suppress_record = 0;
}

namespace {

constexpr uint32_t kTraceCapacity = 65536;

}  // namespace

static LsOp s_ls_trace[kTraceCapacity];
static uint32_t s_ls_replay_pc = 0;
static uint32_t s_ls_count = 0;
static uint32_t s_ls_replayed = 0;
static int s_ls_overflow = 0;
static int s_ls_unreplayable = 0;
static int s_ls_exception_seen = 0;
static int s_ls_exhausted = 0;
static int s_ls_shadow_state = 0;  // 0 idle, 1 recording, 2 replaying
static int s_ls_div_kind = LS_DIV_NONE;
static uint32_t s_ls_div_pc = 0;
static uint32_t s_ls_div_address = 0;
static uint32_t s_ls_div_expected = 0;
static uint32_t s_ls_div_actual = 0;

static void ls_append(uint8_t is_write, uint32_t address, uint32_t size, uint32_t value) {
    if (s_ls_count >= kTraceCapacity) {
        s_ls_overflow = 1;
        return;
    }
    s_ls_trace[s_ls_count++] = LsOp{is_write, static_cast<uint8_t>(size), address, value};
}

static void ls_diverge(int kind, uint32_t address, uint32_t expected, uint32_t actual) {
    if (s_ls_div_kind != LS_DIV_NONE) return;  // only the first divergence is kept
    s_ls_div_kind = kind;
    s_ls_div_pc = s_ls_replay_pc;
    s_ls_div_address = address;
    s_ls_div_expected = expected;
    s_ls_div_actual = actual;
}

extern "C" uint32_t ls_read_hook(uint32_t address, uint32_t size, uint32_t value) {
    if (g_ls_mode == 1) {
        ls_append(0, address, size, value);
        return value;
    }
    if (g_ls_mode != 2) return value;
    if (s_ls_replayed >= s_ls_count) {
        s_ls_exhausted = 1;
        return 0;
    }
    const LsOp& op = s_ls_trace[s_ls_replayed];
    if (op.is_write || op.size != size || op.address != address) {
        ls_diverge(LS_DIV_READ, address, address, op.address);
        return 0;
    }
    ++s_ls_replayed;
    return op.value;
}

extern "C" void ls_write_hook(uint32_t address, uint32_t size, uint32_t value) {
    if (g_ls_mode == 1) {
        ls_append(1, address, size, value);
        return;
    }
    if (g_ls_mode != 2) return;
    if (s_ls_replayed >= s_ls_count) {
        s_ls_exhausted = 1;
        return;
    }
    const LsOp& op = s_ls_trace[s_ls_replayed];
    if (!op.is_write || op.size != size || op.address != address) {
        ls_diverge(LS_DIV_WRITE, address, address, op.address);
        return;
    }
    if (op.value != value) ls_diverge(LS_DIV_WRITE_VALUE, address, op.value, value);
    ++s_ls_replayed;
}

extern "C" void ls_shadow_record_unreplayable(uint32_t, uint32_t) { s_ls_unreplayable = 1; }

extern "C" void ls_note_exception_entry(void) {
    if (s_ls_shadow_state == 1) s_ls_exception_seen = 1;
    ls_func_note_exception();
}

void ls_trace_record(void) {
    s_ls_count = 0;
    s_ls_replayed = 0;
    s_ls_overflow = 0;
    s_ls_unreplayable = 0;
    s_ls_exhausted = 0;
    s_ls_div_kind = LS_DIV_NONE;
    g_ls_mode = 1;
}

void ls_trace_replay(void) {
    s_ls_replayed = 0;
    s_ls_exhausted = 0;
    s_ls_div_kind = LS_DIV_NONE;
    s_ls_replay_pc = 0;
    g_ls_mode = 2;
    g_ls_replay_active = 1;
}

void ls_trace_stop(void) {
    g_ls_mode = 0;
    g_ls_replay_active = 0;
}

void ls_trace_set_replay_pc(uint32_t pc) { s_ls_replay_pc = pc; }

LsTraceState ls_trace_state(void) {
    return LsTraceState{s_ls_trace, s_ls_count, s_ls_replayed, s_ls_overflow != 0, s_ls_unreplayable != 0,
                        s_ls_exhausted != 0, s_ls_div_kind, s_ls_div_pc, s_ls_div_address, s_ls_div_expected,
                        s_ls_div_actual};
}

extern "C" void ls_suppress_begin(void) { ++g_ls_suppress_record; }

extern "C" void ls_suppress_end(void) {
    if (g_ls_suppress_record > 0) --g_ls_suppress_record;
}

extern "C" int ls_shadow_record_begin(void) {
    if (s_ls_shadow_state != 0 || g_ls_mode != 0 || g_ls_replay_active || ls_windows_armed()) return 0;
    s_ls_exception_seen = 0;
    ls_trace_record();
    s_ls_shadow_state = 1;
    return 1;
}

extern "C" int ls_shadow_record_end(uint32_t* out_count, int* out_broken_by_exception) {
    if (s_ls_shadow_state == 1) {
        s_ls_shadow_state = 0;
        g_ls_mode = 0;
    }
    if (out_count) *out_count = s_ls_count;
    if (out_broken_by_exception) *out_broken_by_exception = s_ls_exception_seen;
    return !s_ls_overflow && !s_ls_unreplayable;
}

extern "C" int ls_shadow_replay_begin(void) {
    if (s_ls_shadow_state != 0 || g_ls_mode != 0 || g_ls_replay_active || ls_windows_armed()) return 0;
    if (s_ls_overflow || s_ls_unreplayable) return 0;
    ls_trace_replay();
    s_ls_shadow_state = 2;
    return 1;
}

extern "C" int ls_shadow_replay_end(uint32_t* out_replayed, int* out_kind, uint32_t* out_pc,
                                    uint32_t* out_address, uint32_t* out_expected, uint32_t* out_actual) {
    if (s_ls_shadow_state == 2) {
        s_ls_shadow_state = 0;
        g_ls_mode = 0;
        g_ls_replay_active = 0;
    }
    if (out_replayed) *out_replayed = s_ls_replayed;
    if (out_kind) *out_kind = s_ls_div_kind;
    if (out_pc) *out_pc = s_ls_div_pc;
    if (out_address) *out_address = s_ls_div_address;
    if (out_expected) *out_expected = s_ls_div_expected;
    if (out_actual) *out_actual = s_ls_div_actual;
    return s_ls_replayed == s_ls_count && s_ls_div_kind == LS_DIV_NONE && !s_ls_exhausted;
}

extern "C" void ls_shadow_abort(void) {
    s_ls_shadow_state = 0;
    g_ls_mode = 0;
    g_ls_replay_active = 0;
    s_ls_exception_seen = 0;
}
