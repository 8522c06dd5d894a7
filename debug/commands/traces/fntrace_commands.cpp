// Function-trace commands: the target list, the function-entry ring, the stack-domain ring and the
// dispatch tail, all fed by the per-dispatch hook, and the log of dispatches without code.
#include <cstdlib>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/commands/machine/probes.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/trace/fntrace.h"

namespace {

// An address argument: hexadecimal text with an optional "0x" (bare decimals arrive rewritten).
uint32_t address_arg(const char* line, const char* key, uint32_t fallback, bool* present = nullptr) {
    char text[32];
    const bool found = json_get_str(line, key, text, sizeof text) != nullptr;
    if (present != nullptr) *present = found;
    return found ? hex_to_u32(text) : fallback;
}

// A sequence bound: an unsigned number with a base prefix.
uint64_t sequence_arg(const char* line, const char* key, bool* present) {
    char text[32];
    *present = json_get_str(line, key, text, sizeof text) != nullptr;
    return *present ? std::strtoull(text, nullptr, 0) : 0;
}

constexpr size_t kDumpTextLimit = 4194048;
constexpr size_t kMissTailLimit = 2096896;
constexpr uint32_t kMissRecords = 65536;
constexpr uint32_t kMissSummary = 200;

}  // namespace

void handle_fntrace_arm(int32_t id, const char* line) {
    bool present = false;
    const uint32_t target = address_arg(line, "target", 0, &present);
    if (!present) return send_error(id, "missing target");
    if (target == 0) {
        fntrace_arm_clear();
        return send_ok(id);
    }
    fntrace_arm(target);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"target\":\"0x%08X\",\"armed\":%u}", id, target, fntrace_arm_count());
}

void handle_fntrace_arm_clear(int32_t id, const char*) {
    fntrace_arm_clear();
    send_ok(id);
}

void handle_fntrace_armed(int32_t id, const char*) {
    const uint32_t count = fntrace_arm_count();
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"count\":%u,\"targets\":[", id, count);
    for (uint32_t i = 0; i < count; ++i) debug_text_append(&text, "%s\"0x%08X\"", i ? "," : "", fntrace_arm_get(i));
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_fntrace_clear(int32_t id, const char*) {
    fntrace_clear();
    send_ok(id);
}

void handle_fntrace_dump(int32_t id, const char* line) {
    const uint32_t target_lo = address_arg(line, "target_lo", 0);
    const uint32_t target_hi = address_arg(line, "target_hi", 0xFFFFFFFFu);
    int64_t count = json_get_int(line, "count", 256);
    count = count < 1 ? 1 : count > FNTRACE_RING_SIZE ? decltype(count){FNTRACE_RING_SIZE} : count;
    bool has_lo = false;
    bool has_hi = false;
    const uint64_t seq_lo = sequence_arg(line, "seq_lo", &has_lo);
    const uint64_t seq_hi = sequence_arg(line, "seq_hi", &has_hi);
    const uint64_t total = g_fntrace_seq;
    const uint64_t available = total < FNTRACE_RING_SIZE ? total : uint64_t{FNTRACE_RING_SIZE};
    const bool window = has_lo || has_hi;
    uint64_t lo = 0;
    uint64_t hi = 0;
    if (window) {
        hi = seq_hi == 0 || seq_hi > total ? total : seq_hi;
        lo = total - available > seq_lo ? total - available : seq_lo;
        if (lo > hi) lo = hi;
    }
    std::string text;
    debug_text_append(&text,
                      "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"target_lo\":\"0x%08X\","
                      "\"target_hi\":\"0x%08X\",\"armed\":%u,\"entries\":[",
                      id, (unsigned long long)total, (unsigned long long)available, (unsigned long long)lo,
                      (unsigned long long)hi, target_lo, target_hi, fntrace_arm_count());
    int64_t emitted = 0;
    const uint64_t steps = window ? hi - lo : available;
    for (uint64_t k = 0; k < steps && emitted < count && text.size() <= kDumpTextLimit; ++k) {
        const uint64_t seq = window ? lo + k : total - 1 - k;
        const FntraceEntryRecord& r = g_fntrace_ring[seq % FNTRACE_RING_SIZE];
        if (r.target < target_lo || r.target >= target_hi) continue;
        debug_text_append(&text,
                          "%s{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
                          "\"a3\":\"0x%08X\",\"s3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
                          emitted ? "," : "", (unsigned long long)seq, r.target, r.ra, r.a0, r.a1, r.a2, r.a3, r.s3, r.sp, r.frame);
        ++emitted;
    }
    debug_text_append(&text, "],\"emitted\":%lld}", (long long)emitted);
    debug_server_send_line(text.c_str());
}

void handle_sp_ring(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 64);
    if (count < 1) count = 1;
    const uint64_t total = g_spdom_seq;
    uint64_t n = uint64_t(count) < total ? uint64_t(count) : total;
    if (n > FNTRACE_SPDOM_SIZE) n = FNTRACE_SPDOM_SIZE;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (unsigned long long)total);
    for (uint64_t k = 0; k < n; ++k) {
        const FntraceSpDomainRecord& r = g_spdom_ring[(total - n + k) % FNTRACE_SPDOM_SIZE];
        debug_text_append(&text,
                          "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"prev_sp\":\"0x%08X\",\"new_sp\":\"0x%08X\",\"target\":\"0x%08X\","
                          "\"ra\":\"0x%08X\",\"tcb\":\"0x%08X\"}",
                          k ? "," : "", (unsigned long long)r.seq, (unsigned long long)r.cycle, r.frame, r.prev_sp, r.new_sp,
                          r.target, r.ra, r.tcb);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_disp_ring(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 64);
    if (count < 1) count = 1;
    const uint64_t total = g_disp_tail_seq;
    uint64_t n = uint64_t(count) < total ? uint64_t(count) : total;
    if (n > FNTRACE_TAIL_SIZE) n = FNTRACE_TAIL_SIZE;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (unsigned long long)total);
    for (uint64_t k = 0; k < n; ++k) {
        const FntraceTailRecord& r = g_disp_tail[(total - n + k) % FNTRACE_TAIL_SIZE];
        debug_text_append(&text, "%s{\"seq\":%llu,\"cycle\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\"}",
                          k ? "," : "", (unsigned long long)(total - n + k), (unsigned long long)r.cycle, r.target, r.ra, r.sp);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

// Without a positive tail: the most-missed addresses, after which the counts cover only the
// misses the ring still holds.
void handle_unknown_dispatch_log(int32_t id, const char* line) {
    int64_t tail = json_get_int(line, "tail", 0);
    const uint64_t total = crash_trace_unknown_seq_get();
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,", id, (unsigned long long)total,
                      debug_unknown_dispatch_unique());
    if (tail > 0) {
        if (tail > kMissRecords) tail = kMissRecords;
        const uint64_t n = uint64_t(tail) < total ? uint64_t(tail) : total;
        debug_text_append(&text, "\"tail\":%llu,\"entries\":[", (unsigned long long)n);
        for (uint64_t seq = total - n; seq < total && text.size() <= kMissTailLimit; ++seq) {
            const DebugUnknownDispatch r = crash_trace_unknown_get(seq);
            debug_text_append(&text,
                              "%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                              "\"frame\":%u}",
                              seq == total - n ? "" : ",", (unsigned long long)r.seq, r.target, r.physical, r.ra, r.a0, r.a1,
                              r.frame);
        }
    } else {
        uint32_t physical[kMissSummary];
        uint64_t count[kMissSummary];
        const uint32_t n = debug_unknown_dispatch_summary(physical, count, kMissSummary);
        text += "\"summary\":[";
        for (uint32_t i = 0; i < n; ++i) {
            debug_text_append(&text, "%s{\"phys\":\"0x%08X\",\"count\":%llu}", i ? "," : "", physical[i], (unsigned long long)count[i]);
        }
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}
