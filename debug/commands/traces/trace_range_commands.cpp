// Write-trace and read-trace range commands: edit and list the two range tables.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/commands/traces/trace_ranges.h"

namespace {

// "lo" then "hi"; the error text for the first one missing, or null.
const char* read_bounds(const char* line, uint32_t* lo, uint32_t* hi) {
    char text[32];
    if (json_get_str(line, "lo", text, sizeof text) == nullptr) return "missing lo";
    *lo = hex_to_u32(text);
    if (json_get_str(line, "hi", text, sizeof text) == nullptr) return "missing hi";
    *hi = hex_to_u32(text);
    return nullptr;
}

void send_slot(int32_t id, int slot, const DebugTraceRange& range) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot, range.lo,
                          range.hi);
}

// The whole list on one line, however many ranges the table holds.
void send_ranges(int32_t id, const DebugTraceRange* ranges, int count) {
    std::string text = "{\"id\":" + std::to_string(id) + ",\"ok\":true,\"count\":" + std::to_string(count) + ",\"ranges\":[";
    for (int i = 0; i < count; ++i) {
        char range[80];
        std::snprintf(range, sizeof range, "%s{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i ? "," : "", i,
                      ranges[i].lo, ranges[i].hi);
        text += range;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

}  // namespace

// "wtrace_arm" and "wtrace_add".
void handle_wtrace_add(int32_t id, const char* line) {
    const DebugTraceRange* ranges = nullptr;
    if (debug_wtrace_ranges(&ranges) == kWtraceRangeMax) return send_error(id, "all write-trace range slots full (max 64)");
    uint32_t lo = 0;
    uint32_t hi = 0;
    if (const char* error = read_bounds(line, &lo, &hi)) return send_error(id, error);
    const int slot = debug_wtrace_add(lo, hi);
    debug_wtrace_ranges(&ranges);
    send_slot(id, slot, ranges[slot]);
}

// "wtrace_disarm" and "wtrace_del".
void handle_wtrace_del(int32_t id, const char* line) {
    char text[32];
    char* end = nullptr;
    if (json_get_str(line, "slot", text, sizeof text) == nullptr) return send_error(id, "invalid slot");
    const long slot = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || slot < 0 || slot > kWtraceRangeMax || !debug_wtrace_remove(int(slot)))
        return send_error(id, "invalid slot");
    send_ok(id);
}

void handle_wtrace_disarm_all(int32_t id, const char*) {
    debug_wtrace_remove_all();
    send_ok(id);
}

void handle_wtrace_range(int32_t id, const char* line) {
    uint32_t lo = 0;
    uint32_t hi = 0;
    if (const char* error = read_bounds(line, &lo, &hi)) return send_error(id, error);
    debug_wtrace_set_single(lo, hi);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, lo & 0x1FFFFFFFu,
                          hi & 0x1FFFFFFFu);
}

void handle_wtrace_ranges(int32_t id, const char*) {
    const DebugTraceRange* ranges = nullptr;
    const int count = debug_wtrace_ranges(&ranges);
    send_ranges(id, ranges, count);
}

void handle_rtrace_arm(int32_t id, const char* line) {
    const DebugTraceRange* ranges = nullptr;
    if (debug_rtrace_ranges(&ranges) == kRtraceRangeMax) return send_error(id, "max ranges reached");
    uint32_t lo = 0;
    uint32_t hi = 0;
    if (const char* error = read_bounds(line, &lo, &hi)) return send_error(id, error);
    const int slot = debug_rtrace_add(lo, hi);
    debug_rtrace_ranges(&ranges);
    send_slot(id, slot, ranges[slot]);
}

void handle_rtrace_ranges(int32_t id, const char*) {
    const DebugTraceRange* ranges = nullptr;
    const int count = debug_rtrace_ranges(&ranges);
    send_ranges(id, ranges, count);
}
