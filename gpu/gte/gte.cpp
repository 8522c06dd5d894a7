// GTE entry points: register reads and writes on CPUState, command execution, replay bracket.
#include "gpu/gte/gte.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "gpu/gte/gte_fast.h"
#include "gpu/gte/gte_fg_source.h"
#include "gpu/gte/gte_hooks.h"
#include "gpu/gte/gte_internal.h"
#include "gpu/gte/gte_nclip.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_gte.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/clock_inline.h"
#include "runtime/clock/clock_scale.h"
#include "runtime/clock/latency.h"
#include "runtime/exceptions/fatal.h"

using namespace PSXZorv::GTE;

static bool s_gte_replay = false;  // side-effect replay bracket open
static bool s_gte_exact_only = false;  // fast paths off

bool PSXZorv::GTE::gte_replaying() { return s_gte_replay; }

namespace {

enum : uint32_t { OP_RTPS = 0x01, OP_RTPT = 0x30 };

using CommandFn = void (*)(GTEState*, uint32_t);

struct CommandTable {
    CommandFn fn[64] = {};
    constexpr CommandTable() {
        fn[0x01] = gte_rtps;
        fn[0x06] = gte_nclip;
        fn[0x0C] = gte_op;
        fn[0x10] = gte_dpcs;
        fn[0x11] = gte_intpl;
        fn[0x12] = gte_mvmva;
        fn[0x13] = gte_ncds;
        fn[0x14] = gte_cdp;
        fn[0x16] = gte_ncdt;
        fn[0x1B] = gte_nccs;
        fn[0x1C] = gte_cc;
        fn[0x1E] = gte_ncs;
        fn[0x20] = gte_nct;
        fn[0x28] = gte_sqr;
        fn[0x29] = gte_dpcl;
        fn[0x2A] = gte_dpct;
        fn[0x2D] = gte_avsz3;
        fn[0x2E] = gte_avsz4;
        fn[0x30] = gte_rtpt;
        fn[0x3D] = gte_gpf;
        fn[0x3E] = gte_gpl;
        fn[0x3F] = gte_ncct;
    }
};

constexpr CommandTable kCommands;

[[noreturn]] void unknown_command(const CPUState* cpu, uint32_t command) {
    char message[96];
    std::snprintf(message, sizeof message, "GTE unknown command 0x%02X (word 0x%07X) at pc 0x%08X",
                  command & 0x3F, command & 0x1FFFFFF, cpu->pc);
    psx_fatal_halt(message);
}

// The general path: all registers unpacked, the command, all written back.
[[gnu::noinline]] void run_general(CPUState* cpu, uint32_t command) {
    g_nclip_zero_mark = false;
    const uint32_t op = command & 0x3F;
    const bool projects = op == OP_RTPS || op == OP_RTPT;

    // The projection hook may swap in its own rotation and translation for this command.
    uint32_t saved_view[8];
    int restore_view = 0;
    if (g_psx_projection_command && projects) {
        std::memcpy(saved_view, cpu->gte_ctrl, sizeof saved_view);
        restore_view = g_psx_projection_command(cpu, command);
    }

    GTEState s;
    gte_unpack(cpu, &s);
    if (!s_gte_replay && projects) psx_ws_note_gte_project(op == OP_RTPT ? 3 : 1);

    CommandFn fn = kCommands.fn[op];
    if (!fn) unknown_command(cpu, command);
    fn(&s, command);
    pgxp_gte_op_end(op);

    if (gte_fg_source_enabled() && !s_gte_replay && projects) {
        const uint32_t site = cpu->r[31] & 0x1FFFFFFF;
        if (op == OP_RTPT) {
            for (int i = 0; i < 3; ++i) fgsrc_note(s.SXY[i], site, s.V[i], s);
        } else {
            fgsrc_note(s.SXY[2], site, s.V[0], s);
        }
    }

    gte_write_back(&s, cpu);
    if (restore_view) std::memcpy(cpu->gte_ctrl, saved_view, sizeof saved_view);
}

// Out of line so that the hook-free fast path ends in a jump to the command.
[[gnu::noinline]] void run_fast_then_pgxp(FastCommandFn fast, CPUState* cpu, uint32_t command) {
    fast(cpu, command);
    pgxp_gte_op_end(command & 0x3F);
}

// The fast paths take the command unless the projection hook or the source table (no fast
// path while it exists) needs the whole unpacked record.
inline void run_unless_exact(CPUState* cpu, uint32_t command) {
    g_nclip_zero_mark = false;
    const uint32_t op = command & 0x3F;
    const FastCommandFn fast = gte_fast_command(op);
    if (fast && !g_psx_projection_command) [[likely]] {
        if (g_gte_hooks & GTE_HOOKS_PGXP) [[unlikely]]
            return run_fast_then_pgxp(fast, cpu, command);
        return fast(cpu, command);
    }
    run_general(cpu, command);
}

inline void run_command(CPUState* cpu, uint32_t command) {
    if (s_gte_exact_only) run_general(cpu, command);
    else run_unless_exact(cpu, command);
}

}  // namespace

// Nothing to fold into the count and no cycle scaling: the clock is psx_cycle_count alone.
static bool plain_clock(void) {
    const uint32_t* acc = g_psx_cyc_local_acc;
    return (acc == nullptr || *acc == 0) && g_psx_cyc_batch == 0 && g_psx_cyc_batch_limit == 0 &&
           g_psx_gcs_recip_q16 == 0x10000u;
}

// The command starts once the one still running is done: the wait and the busy time are settled
// first, then the command runs. The calls off the common path are kept out of line so that the
// common path is a wait, a store and a jump to the command.
[[gnu::noinline]] static void run_charged(CPUState* cpu, uint32_t command, uint32_t latency) {
    psx_gte_set(cpu, latency);
    run_command(cpu, command);
}

// The wait reached a device service: it may have opened a batch or changed the scale.
[[gnu::noinline]] static void run_after_service(CPUState* cpu, uint32_t command, uint32_t latency) {
    psx_devices_service_to_now();
    if (plain_clock()) cpu->gte_ready_cycle = psx_cycle_count + latency;
    else cpu->gte_ready_cycle = psx_get_cycle_count() + psx_guest_cycle_scale_apply(latency);
    run_command(cpu, command);
}

extern "C" void gte_execute(CPUState* cpu, uint32_t command) {
    const uint32_t latency = PSX_GTE_LAT_M1[command & 0x3F];
    if (s_gte_exact_only || !plain_clock()) [[unlikely]]
        return run_charged(cpu, command, latency);
    // psx_gte_set's common case: on a plain clock, wait for the running command, start the busy time.
    const uint64_t ready = cpu->gte_ready_cycle;
    if (psx_cycle_count < ready) {
        if (ready - psx_cycle_count > UINT32_MAX || clock_inline::slow_mode()) [[unlikely]]
            return run_charged(cpu, command, latency);
        psx_cycle_count = ready;
        if (psx_in_device_service == 0 && (psx_next_service_cycle == 0 || ready >= psx_next_service_cycle))
            return run_after_service(cpu, command, latency);
    }
    cpu->gte_ready_cycle = psx_cycle_count + latency;
    run_unless_exact(cpu, command);
}

extern "C" void psx_hle_gte_execute(CPUState* cpu, uint32_t command) { run_command(cpu, command); }

extern "C" void gte_set_exact_only(int on) { s_gte_exact_only = on != 0; }

extern "C" uint32_t gte_read_data(CPUState* cpu, uint32_t n) {
    const uint32_t* d = cpu->gte_data;
    switch (n) {
    case 1: case 3: case 5: case 8: case 9: case 10: case 11: return sign_extend16(d[n]);
    case 7: case 16: case 17: case 18: case 19: return d[n] & 0xFFFF;
    case 15: return d[14];
    case 28: case 29:
        return packed_colour(static_cast<int16_t>(d[9]), static_cast<int16_t>(d[10]), static_cast<int16_t>(d[11]));
    case 31: return leading_count(d[30]);
    default: return n < 32 ? d[n] : 0;
    }
}

extern "C" uint32_t gte_read_ctrl(CPUState* cpu, uint32_t n) { return n < 32 ? cpu->gte_ctrl[n] : 0; }

extern "C" void gte_cpu_canonicalize_backing(CPUState* cpu) {
    uint32_t* d = cpu->gte_data;
    for (uint32_t n : {7u, 16u, 17u, 18u, 19u}) d[n] &= 0xFFFF;
    for (uint32_t n : {1u, 3u, 5u, 8u, 9u, 10u, 11u}) d[n] = sign_extend16(d[n]);
    d[15] = d[14];
    d[28] = d[29] = packed_colour(static_cast<int16_t>(d[9]), static_cast<int16_t>(d[10]), static_cast<int16_t>(d[11]));
    d[31] = leading_count(d[30]);
    uint32_t* c = cpu->gte_ctrl;
    for (uint32_t n : {4u, 12u, 20u, 26u, 27u, 29u, 30u}) c[n] = sign_extend16(c[n]);
}

extern "C" void gte_write_data(CPUState* cpu, uint32_t n, uint32_t value) {
    g_nclip_zero_mark = false;
    if (n > 31) return;
    gte_cpu_canonicalize_backing(cpu);
    uint32_t* d = cpu->gte_data;
    switch (n) {
    case 1: case 3: case 5: case 8: d[n] = sign_extend16(value); break;
    case 9: case 10: case 11:
        d[n] = sign_extend16(value);
        d[28] = d[29] = packed_colour(static_cast<int16_t>(d[9]), static_cast<int16_t>(d[10]), static_cast<int16_t>(d[11]));
        break;
    case 7: case 16: case 17: case 18: case 19: d[n] = value & 0xFFFF; break;
    case 14: d[14] = d[15] = value; break;
    case 15:
        d[12] = d[13];
        d[13] = d[14];
        d[14] = d[15] = value;
        break;
    case 28:
        d[9] = (value & 0x1F) << 7;
        d[10] = ((value >> 5) & 0x1F) << 7;
        d[11] = ((value >> 10) & 0x1F) << 7;
        d[28] = d[29] = value & 0x7FFF;
        break;
    case 29: case 31: break;  // derived from IR1..IR3 and LZCS
    case 30:
        d[30] = value;
        d[31] = leading_count(value);
        break;
    default: d[n] = value; break;
    }
    if (!s_gte_replay) pgxp_gte_reg_written(n, value);
}

extern "C" void gte_write_ctrl(CPUState* cpu, uint32_t n, uint32_t value) {
    g_nclip_zero_mark = false;
    if (n > 31) return;
    gte_cpu_canonicalize_backing(cpu);
    uint32_t* c = cpu->gte_ctrl;
    switch (n) {
    case 4: case 12: case 20: case 26: case 27: case 29: case 30: c[n] = sign_extend16(value); break;
    case 31: {
        uint32_t f = value & GTE_FLAG_WRITABLE;
        c[31] = (value & GTE_FLAG_ERROR_MASK) ? f | GTE_FLAG_ERROR : f;
        break;
    }
    default: c[n] = value; break;
    }
}

extern "C" void gte_canonicalize_cpu_state(CPUState* cpu) {
    gte_cpu_canonicalize_backing(cpu);
    gte_precision_timeline_invalidate();
}

extern "C" int gte_replay_side_effects_begin(void) {
    if (s_gte_replay) return 0;
    s_gte_replay = true;
    pgxp_suppress_begin();
    return 1;
}

extern "C" void gte_replay_side_effects_end(void) {
    if (!s_gte_replay) return;
    pgxp_suppress_end();
    s_gte_replay = false;
}

static int empty_dump(char* buffer, size_t size) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
}

extern "C" uint64_t gte_get_exec_count(void) { return 0; }
extern "C" uint64_t gte_rtp_ring_total(void) { return 0; }
extern "C" uint64_t gte_latch_total(void) { return 0; }
extern "C" uint64_t gte_intpl_ring_total(void) { return 0; }
extern "C" int gte_rtp_ring_dump_json(char* buffer, size_t size) { return empty_dump(buffer, size); }
extern "C" int gte_latch_dump_json(char* buffer, size_t size) { return empty_dump(buffer, size); }
extern "C" int gte_intpl_ring_dump_json(char* buffer, size_t size) { return empty_dump(buffer, size); }
extern "C" int gte_fstat_dump_json(char* buffer, size_t size, int) { return empty_dump(buffer, size); }
