// Function-trace ring commands: the address filter, the rings' statistics and their dumps. Nothing
// records into the rings yet, so totals are 0 and the dumps list no entry.
#include <cstdio>
#include <cstdlib>

#include "debug/server/command_handlers.h"
#include "debug/commands/traces/fn_filter.h"
#include "debug/server/handler_helpers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/commands/traces/trace_rings.h"

namespace {

bool hex_arg(const char* line, const char* key, uint32_t* value) {
    char text[32];
    if (json_get_str(line, key, text, sizeof text) == nullptr) return false;
    *value = hex_to_u32(text);
    return true;
}

// Formats the reply into a text sized for `bytes` (the listed records' room) and appends it.
template <typename... Args>
void send_sized(int32_t id, size_t bytes, const char* format, Args... args) {
    char* text = static_cast<char*>(std::malloc(bytes));
    if (text == nullptr) {
        send_error(id, "oom");
        return;
    }
    std::snprintf(text, bytes, format, args...);
    debug_server_send_line(text);
    std::free(text);
}

void ring_dump(int32_t id, const char* line, DebugTraceRing ring, size_t record_text) {
    if (!debug_trace_ring_present(ring)) {
        send_error(id, "not initialized");
        return;
    }
    uint64_t seq_lo = 0, seq_hi = 0;
    uint32_t addr_lo = 0, addr_hi = 0;
    int32_t count = 0;
    fn_dump_parse(line, &seq_lo, &seq_hi, &addr_lo, &addr_hi, &count);
    send_sized(id, size_t(count) * record_text + 256,
               "{\"id\":%d,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":%llu,\"seq_hi\":0,\"entries\":[],\"emitted\":0}", id,
               (unsigned long long)seq_lo);
}

}  // namespace

void handle_fn_filter(int32_t id, const char* line) {
    uint32_t lo = 0, hi = 0;
    debug_fn_filter(&lo, &hi);
    hex_arg(line, "lo", &lo);
    hex_arg(line, "hi", &hi);
    debug_fn_filter_set(lo, hi, true);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"active\":1}", id, lo, hi);
}

void handle_fn_disable(int32_t id, const char*) {
    uint32_t lo = 0, hi = 0;
    debug_fn_filter(&lo, &hi);
    debug_fn_filter_set(lo, hi, false);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":0}", id);
}

void handle_fn_clear(int32_t id, const char*) {
    debug_trace_ring_zero(kRingFnEntry);
    debug_trace_ring_zero(kRingFnExit);
    send_ok(id);
}

void handle_fn_stats(int32_t id, const char*) {
    uint32_t lo = 0, hi = 0;
    const bool active = debug_fn_filter(&lo, &hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"entry_total\":0,\"exit_total\":0,\"stack_top\":0,\"unmatched_returns\":0,"
                          "\"stack_overflows\":0,\"tail_calls\":0,\"entry_capacity\":%llu,\"exit_capacity\":%llu,"
                          "\"filter_lo\":\"0x%08X\",\"filter_hi\":\"0x%08X\",\"active\":%d,\"direct_seen\":0,\"direct_no_cpu\":0,"
                          "\"direct_filtered\":0}",
                          id, (unsigned long long)debug_trace_ring_capacity(kRingFnEntry),
                          (unsigned long long)debug_trace_ring_capacity(kRingFnExit), lo, hi, active ? 1 : 0);
}

void handle_fn_entry_dump(int32_t id, const char* line) { ring_dump(id, line, kRingFnEntry, 640); }

void handle_fn_exit_dump(int32_t id, const char* line) { ring_dump(id, line, kRingFnExit, 512); }

void handle_fn_entry_tail(int32_t id, const char* line) {
    if (!debug_trace_ring_present(kRingFnEntry)) {
        send_error(id, "not initialized");
        return;
    }
    const int32_t n = int32_t(json_get_int(line, "count", 64));
    const uint32_t count = n < 1 ? 1 : n > 256 ? 256 : uint32_t(n);
    send_sized(id, count * 512 + 256, "{\"id\":%d,\"ok\":true,\"total\":0,\"entries\":[],\"emitted\":0}", id);
}
