// Trace ring commands: dumps, statistics and resets of the write, read, MMIO, GP1 and call-focus
// rings. Nothing records into these rings, so dumps and statistics report zero totals.
#include <cstdlib>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/commands/traces/trace_ranges.h"
#include "debug/commands/traces/trace_rings.h"

namespace {

struct DumpShape {
    DebugTraceRing ring;
    const char* absent;       // error text when the ring is absent
    int64_t default_count;
    int64_t max_count;
    size_t bytes_per_entry;
    const char* members;      // the reply after "id" and "ok"
};

constexpr size_t kDumpBufferLimit = size_t(128) << 20;

// Checks the ring and reserves the dump's working buffer as a real dump would; false when the
// request was answered with an error.
bool dump_ready(int32_t id, const char* line, const DumpShape& shape) {
    if (!debug_trace_ring_present(shape.ring)) {
        send_error(id, shape.absent);
        return false;
    }
    int64_t count = json_get_int(line, "count", shape.default_count);
    if (count < 1) count = 1;
    if (count > shape.max_count) count = shape.max_count;
    size_t bytes = size_t(count) * shape.bytes_per_entry + 256;
    if (bytes > kDumpBufferLimit) bytes = kDumpBufferLimit;
    void* buffer = std::malloc(bytes);
    if (buffer == nullptr) {
        send_error(id, "oom");
        return false;
    }
    std::free(buffer);
    return true;
}

void run_dump(int32_t id, const char* line, const DumpShape& shape) {
    if (dump_ready(id, line, shape)) debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, shape.members);
}

constexpr const char* kEmptyDump = "\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0";

uint32_t address_or(const char* line, const char* key, uint32_t fallback) {
    char text[32];
    return json_get_str(line, key, text, sizeof text) != nullptr ? hex_to_u32(text) : fallback;
}

void reset_ring(int32_t id, DebugTraceRing ring) {
    debug_trace_ring_zero(ring);
    send_ok(id);
}

}  // namespace

void handle_wtrace_dump(int32_t id, const char* line) {
    static const DumpShape shape = {kRingWrite, "trace not initialized", 256, 2048, 512, ""};
    if (!dump_ready(id, line, shape)) return;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\",\"entries\":[],"
        "\"emitted\":0}",
        id, address_or(line, "pc_lo", 0), address_or(line, "pc_hi", 0xFFFFFFFFu));
}

void handle_wtrace_boot_dump(int32_t id, const char* line) {
    run_dump(id, line,
             {kRingBootWrite, "boot trace not initialized", 256, 1024, 512,
              "\"total\":0,\"stored\":0,\"entries\":[],\"emitted\":0"});
}

// Its working buffer is a fixed 512 bytes, whatever the request asks.
void handle_wtrace_boot_summary(int32_t id, const char*) {
    run_dump(id, "",
             {kRingBootWrite, "boot trace not initialized", 0, 1, 256,
              "\"total\":0,\"stored\":0,\"distinct\":0,\"overflow\":false,\"entries\":[]"});
}

void handle_wtrace_all_dump(int32_t id, const char* line) {
    run_dump(id, line, {kRingAllWrites, "wtrace_all not initialized", 256, 2048, 200, kEmptyDump});
}

void handle_wtrace_trans_dump(int32_t id, const char* line) {
    run_dump(id, line, {kRingWriteTransitions, "wtrace_trans not initialized", 256, 2048, 448, kEmptyDump});
}

void handle_call_focus_dump(int32_t id, const char* line) {
    run_dump(id, line,
             {kRingCallFocus, "call_focus not initialized", 128, 512, 1280,
              "\"total\":0,\"available\":0,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":0,\"entries\":[],\"emitted\":0"});
}

void handle_mmio_dump(int32_t id, const char* line) {
    run_dump(id, line, {kRingMmio, "mmio trace not initialized", 65536, 262144, 512, kEmptyDump});
}

void handle_gp1_dump(int32_t id, const char* line) {
    run_dump(id, line, {kRingGp1, "gp1 trace not initialized", 4096, 524288, 512, kEmptyDump});
}

void handle_rtrace_dump(int32_t id, const char* line) {
    run_dump(id, line, {kRingRead, "rtrace not initialized", 65536, 262144, 512, kEmptyDump});
}

void handle_wtrace_stats(int32_t id, const char*) {
    const DebugTraceRange* ranges = nullptr;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":%d}",
                          id, debug_trace_ring_capacity(kRingWrite), debug_wtrace_ranges(&ranges));
}

void handle_wtrace_boot_stats(int32_t id, const char*) {
    const DebugTraceRange* ranges = nullptr;
    const int env_ranges = debug_wtrace_boot_ranges(&ranges);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"stored\":0,\"capacity\":%u,\"newest_seq\":0,\"ranges\":%d,\"full\":false,"
        "\"env_ranges\":%d,\"env_error\":\"%s\"}",
        id, debug_trace_ring_capacity(kRingBootWrite), debug_wtrace_boot_range_count(), env_ranges,
        debug_json_escaped(debug_wtrace_boot_refusal()).c_str());
}

void handle_wtrace_all_stats(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0}", id,
                          debug_trace_ring_capacity(kRingAllWrites));
}

void handle_wtrace_trans_stats(int32_t id, const char*) {
    const DebugTraceRange* ranges = nullptr;
    const int env_ranges = debug_wtrace_boot_ranges(&ranges);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":%d,"
        "\"env_ranges\":%d,\"env_error\":\"%s\"}",
        id, debug_trace_ring_capacity(kRingWriteTransitions), debug_wtrace_trans_range_count(), env_ranges,
        debug_json_escaped(debug_wtrace_boot_refusal()).c_str());
}

void handle_call_focus_stats(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0}", id,
                          debug_trace_ring_capacity(kRingCallFocus));
}

void handle_rtrace_stats(int32_t id, const char*) {
    const DebugTraceRange* ranges = nullptr;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":%u,\"oldest_seq\":0,\"newest_seq\":0,\"ranges\":%d}",
                          id, debug_trace_ring_capacity(kRingRead), debug_rtrace_ranges(&ranges));
}

// "wtrace_reset" and "wtrace_clear".
void handle_wtrace_clear(int32_t id, const char*) { reset_ring(id, kRingWrite); }
void handle_wtrace_boot_clear(int32_t id, const char*) { reset_ring(id, kRingBootWrite); }
void handle_wtrace_all_reset(int32_t id, const char*) { reset_ring(id, kRingAllWrites); }
void handle_wtrace_trans_reset(int32_t id, const char*) { reset_ring(id, kRingWriteTransitions); }
void handle_call_focus_reset(int32_t id, const char*) { reset_ring(id, kRingCallFocus); }
void handle_mmio_clear(int32_t id, const char*) { reset_ring(id, kRingMmio); }
void handle_rtrace_clear(int32_t id, const char*) { reset_ring(id, kRingRead); }
