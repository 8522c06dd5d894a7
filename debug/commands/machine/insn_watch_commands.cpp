// Instruction-watch and dirty-break commands: arm, re-arm, clear and report the one-shot watches
// that guest-code execution fills in.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "debug/server/command_handlers.h"
#include "debug/commands/machine/probes.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/interpreter/callret_watch.h"
#include "runtime/interpreter/insn_watch.h"
#include "runtime/trace/fntrace.h"

namespace {

constexpr const char* kRegisterNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                            "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                            "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

bool hex_arg(const char* line, const char* key, uint32_t* value) {
    char text[32];
    if (json_get_str(line, key, text, sizeof text) == nullptr) return false;
    *value = hex_to_u32(text);
    return true;
}

// Appends `"regs":{...}}}` to a reply of at most 2,048 bytes and sends it as one line.
void send_with_registers(char* text, size_t size, size_t n, const uint32_t* gpr) {
    for (int i = 0; i < 32 && n < size; ++i) {
        n += size_t(std::snprintf(text + n, size - n, "%s\"%s\":\"0x%08X\"", i ? "," : "", kRegisterNames[i], gpr[i]));
    }
    if (n < size) std::snprintf(text + n, size - n, "}}");
    debug_server_send_line(text);
}

void disarm_callret() {
    g_callret_lo = 0;
    g_callret_hi = 0;
    g_callret_seq = 0;
}

}  // namespace

void handle_dirty_break_range(int32_t id, const char* line) {
    uint32_t lo = 0, hi = 0;
    if (!hex_arg(line, "lo", &lo)) return send_error(id, "missing lo");
    if (!hex_arg(line, "hi", &hi)) return send_error(id, "missing hi");
    if (lo >= hi) return send_error(id, "invalid range");
    debug_dirty_break_arm(lo, hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo, hi);
}

void handle_dirty_break_clear(int32_t id, const char*) {
    debug_dirty_break_disarm();
    send_ok(id);
}

void handle_dirty_break_state(int32_t id, const char*) {
    const DebugDirtyBreakView b = debug_dirty_break_view();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"hits\":%llu,\"target\":\"0x%08X\","
                          "\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"sp\":\"0x%08X\","
                          "\"frame\":%u,\"paused\":false}",
                          id, b.armed ? "true" : "false", b.lo, b.hi, (unsigned long long)b.hits, b.target, b.ra, b.a[0], b.a[1],
                          b.a[2], b.a[3], b.sp, b.frame);
}

void handle_dirty_insn_gate(int32_t id, const char* line) {
    hex_arg(line, "lo", &g_insn_gate_lo);
    hex_arg(line, "hi", &g_insn_gate_hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"gate_lo\":\"0x%08X\",\"gate_hi\":\"0x%08X\"}", id, g_insn_gate_lo, g_insn_gate_hi);
}

void handle_insn_freeze(int32_t id, const char* line) {
    uint32_t addr = g_insn_freeze_addr;
    hex_arg(line, "addr", &addr);
    g_insn_freeze_addr = addr & 0x1FFFFFFFu;
    g_insn_freeze_nth = uint32_t(json_get_int(line, "nth", 1));
    g_insn_freeze_count = 0;
    g_insn_log_frozen = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u}", id, g_insn_freeze_addr, g_insn_freeze_nth);
}

void handle_insn_freeze_status(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_addr\":\"0x%08X\",\"nth\":%u,\"count\":%u,\"frozen\":%d,\"insn_log_seq\":%llu}",
                          id, g_insn_freeze_addr, g_insn_freeze_nth, g_insn_freeze_count, g_insn_log_frozen,
                          (unsigned long long)g_dirty_ram_insn_log_seq);
}

void handle_insn_freeze_target(int32_t id, const char* line) {
    hex_arg(line, "target", &g_insn_freeze_on_target);
    g_insn_log_frozen = 0;
    g_freeze_snap_valid = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"freeze_on_target\":\"0x%08X\"}", id, g_insn_freeze_on_target);
}

void handle_insn_freeze_snapshot(int32_t id, const char*) {
    char text[2048];
    const int n = std::snprintf(text, sizeof text,
                                "{\"id\":%d,\"ok\":true,\"valid\":%d,\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"tcb\":\"0x%08X\","
                                "\"target\":\"0x%08X\",\"regs\":{",
                                id, int(g_freeze_snap_valid), g_freeze_snap_pc, g_freeze_snap_insn, g_freeze_snap_tcb,
                                g_insn_freeze_on_target);
    send_with_registers(text, sizeof text, size_t(n), g_freeze_snap_gpr);
}

void handle_s3_smear_watch(int32_t id, const char* line) {
    uint32_t lo = 0;
    if (hex_arg(line, "lo", &lo)) {
        uint32_t hi = 0, excl = 0;
        hex_arg(line, "hi", &hi);
        hex_arg(line, "excl", &excl);
        g_s3_smear_lo = lo;
        g_s3_smear_hi = hi;
        g_s3_smear_excl = excl;
        g_s3_smear_valid = 0;
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"excl\":\"0x%08X\",\"valid\":%d,"
                          "\"pc\":\"0x%08X\",\"insn\":\"0x%08X\",\"s3_old\":\"0x%08X\",\"s3_new\":\"0x%08X\",\"call_target\":\"0x%08X\","
                          "\"frame\":%u}",
                          id, g_s3_smear_lo < g_s3_smear_hi ? "true" : "false", g_s3_smear_lo, g_s3_smear_hi, g_s3_smear_excl,
                          int(g_s3_smear_valid), g_s3_smear_pc, g_s3_smear_insn, g_s3_smear_old, g_s3_smear_new, g_s3_smear_tgt,
                          g_s3_smear_frame);
}

void handle_callret_watch(int32_t id, const char* line) {
    char word[32] = "";
    const bool disarm = json_get_str(line, "disarm", word, sizeof word) != nullptr &&
                        (std::string_view(word) == "true" || json_get_int(line, "disarm", 0) != 0);
    if (disarm) {
        disarm_callret();
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\"}", id);
    }
    uint32_t lo = 0, hi = 0;
    if (hex_arg(line, "lo", &lo)) {
        if (hex_arg(line, "hi", &hi)) {
            g_callret_lo = lo;
            g_callret_hi = hi;
            g_callret_seq = 0;
            const bool armed = callret_armed() != 0;
            return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"armed\":%s%s}", id, lo, hi,
                                         armed ? "true" : "false",
                                         armed ? "" : ",\"note\":\"empty window (hi <= lo) - NOT recording\"");
        }
        if (lo != 0) {
            return debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"lo without hi\",\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\","
                                         "\"note\":\"pass BOTH lo and hi (hi > lo) to arm, or disarm=true to stop; window left "
                                         "unchanged\"}",
                                         id, callret_armed() ? "true" : "false", g_callret_lo, g_callret_hi);
        }
        disarm_callret();
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":false,\"lo\":\"0x00000000\",\"hi\":\"0x00000000\","
                                     "\"note\":\"disarmed (legacy lo=0 spelling; prefer disarm=true)\"}",
                                     id);
    }
    const uint64_t total = g_callret_seq;
    const uint64_t shown = total < uint64_t(CALLRET_RING_SIZE) ? total : uint64_t(CALLRET_RING_SIZE);
    const size_t size = size_t(shown) * 512 + 512;
    char* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr) return send_error(id, "oom");
    size_t n = size_t(std::snprintf(text, size, "{\"id\":%d,\"ok\":true,\"armed\":%s,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"total\":%llu,\"entries\":[",
                                    id, callret_armed() ? "true" : "false", g_callret_lo, g_callret_hi, (unsigned long long)total));
    const size_t limit = size_t(shown) * 512 - (shown ? 88 : 0);
    for (uint64_t seq = total - shown; seq < total && n < limit; ++seq) {
        const CallretRecord& r = g_callret_ring[seq % CALLRET_RING_SIZE];
        n += size_t(std::snprintf(
            text + n, size - n,
            "%s{\"cyc\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"tgt\":\"0x%08X\",\"path\":%u,\"sp_b\":\"0x%08X\",\"ra_b\":\"0x%08X\",\"s0_b\":\"0x%08X\","
            "\"s3_b\":\"0x%08X\",\"pc_a\":\"0x%08X\",\"ra_a\":\"0x%08X\",\"sp_a\":\"0x%08X\",\"s0_a\":\"0x%08X\",\"s3_a\":\"0x%08X\","
            "\"v0_a\":\"0x%08X\",\"bail\":%u,\"rfe\":%u,\"esc\":%u,\"in_exc\":%u,\"dstatic\":%u,\"dblocks\":%u,\"dexc\":%u,"
            "\"last_func\":\"0x%08X\"}",
            seq == total - shown ? "" : ",", (unsigned long long)r.cycle, r.frame, r.site_pc, r.target, r.outcome, r.sp_before,
            r.ra_before, r.s0_before, r.s3_before, r.pc_after, r.ra_after, r.sp_after, r.s0_after, r.s3_after, r.v0_after, r.bail,
            r.rfe_pending, r.escape_reason, r.in_exception, r.static_hits_delta, r.blocks_delta, r.deliveries_delta, r.last_func));
    }
    if (n < size) std::snprintf(text + n, size - n, "]}");
    debug_server_send_line(text);
    std::free(text);
}

void handle_ra_load_watch(int32_t id, const char* line) {
    uint32_t value = 0;
    if (hex_arg(line, "value", &value)) {
        g_ra_load_watch = value;
        g_ra_load_snap_valid = 0;
    }
    char text[2048];
    const int n = std::snprintf(text, sizeof text,
                                "{\"id\":%d,\"ok\":true,\"watch\":\"0x%08X\",\"valid\":%d,\"load_pc\":\"0x%08X\",\"insn\":\"0x%08X\","
                                "\"before_ra\":\"0x%08X\",\"src_addr\":\"0x%08X\",\"regs\":{",
                                id, g_ra_load_watch, int(g_ra_load_snap_valid), g_ra_load_snap_pc, g_ra_load_snap_insn,
                                g_ra_load_snap_before_ra, g_ra_load_snap_srcaddr);
    send_with_registers(text, sizeof text, size_t(n), g_ra_load_snap_gpr);
}
