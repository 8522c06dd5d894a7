// Parity-trace and device-trace commands: arming, resetting and listing the runtime's rings.
#include <atomic>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debug/server/command_handlers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/trace/parity_trace.h"

namespace {

constexpr size_t kDumpText = size_t(12) << 20;
constexpr size_t kParityEntryLimit = 12580864;
constexpr size_t kDeviceEntryLimit = 12582656;

// The "arm" argument applies only as 0 or 1.
int arm_arg(const char* line) {
    const int64_t arm = json_get_int(line, "arm", -1);
    return arm == 0 || arm == 1 ? int(arm) : -1;
}

// Appends printf text at `*pos`, cut at the buffer's end.
void put(char* text, size_t* pos, const char* format, ...) __attribute__((format(printf, 3, 4)));
void put(char* text, size_t* pos, const char* format, ...) {
    if (*pos >= kDumpText - 1) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text + *pos, kDumpText - *pos, format, args);
    va_end(args);
    if (n > 0) *pos = *pos + size_t(n) < kDumpText - 1 ? *pos + size_t(n) : kDumpText - 1;
}

void put_words(char* text, size_t* pos, const char* name, const uint32_t* words) {
    put(text, pos, ",\"%s\":[\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\",\"0x%08X\"]", name, words[0],
        words[1], words[2], words[3], words[4], words[5]);
}

// Whether `next` continues a run of plain dispatches that left the watched state unchanged.
bool same_transition(const ParityTraceEvent& run, const ParityTraceEvent& next) {
    return run.kind == PARITY_KIND_DISPATCH && next.kind == PARITY_KIND_DISPATCH && run.epc == next.epc &&
           run.state == next.state && std::memcmp(run.w, next.w, sizeof run.w) == 0;
}

void put_parity_event(char* text, size_t* pos, const ParityTraceEvent& e, uint32_t reps) {
    put(text, pos,
        "{\"seq\":%" PRIu64 ",\"frame\":%u,\"cycle\":%" PRIu64
        ",\"reps\":%u,\"kind\":\"%s\",\"cur_tcb\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
        "\"epc\":\"0x%08X\",\"state\":\"0x%08X\",\"target\":\"0x%08X\"",
        e.seq, e.frame, e.cycle, reps, parity_kind_str(e.kind), e.cur_tcb, e.pc, e.ra, e.sp, e.epc, e.state, e.target);
    put_words(text, pos, "w", e.w);
    put_words(text, pos, "wwpc", e.wwpc);
    put(text, pos, ",\"wwcy\":[%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 ",%" PRIu64 "]", e.wwcy[0],
        e.wwcy[1], e.wwcy[2], e.wwcy[3], e.wwcy[4], e.wwcy[5]);
    put(text, pos, ",\"wwf\":[%u,%u,%u,%u,%u,%u]", e.wwf[0], e.wwf[1], e.wwf[2], e.wwf[3], e.wwf[4], e.wwf[5]);
    put_words(text, pos, "wwt", e.wwt);
    put(text, pos, "}");
}

uint64_t cycle_arg(const char* line, const char* key, uint64_t fallback) {
    char value[32];
    if (json_get_str(line, key, value, sizeof value) == nullptr) return fallback;
    return std::strtoull(value, nullptr, 0);
}

}  // namespace

void handle_parity_dump(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", PARITY_TRACE_RING);
    if (count < 1) count = 1;
    if (count > PARITY_TRACE_RING) count = PARITY_TRACE_RING;
    const bool transitions = json_get_int(line, "transitions", 0) != 0;
    std::unique_ptr<ParityTraceEvent[]> events(new (std::nothrow) ParityTraceEvent[size_t(count)]);
    std::unique_ptr<char[]> text(new (std::nothrow) char[kDumpText]);
    if (!events || !text) return send_error(id, "oom");
    const uint32_t copied = parity_trace_get(events.get(), uint32_t(count));
    size_t pos = 0;
    put(text.get(), &pos,
        "{\"id\":%d,\"ok\":true,\"total\":%" PRIu64 ",\"armed\":%d,\"frozen\":%d,\"count\":%u,\"entries\":[", id,
        parity_trace_total(), parity_trace_is_armed(), parity_trace_is_frozen(), copied);
    uint32_t emitted = 0;
    uint32_t reps = 1;
    for (uint32_t i = 0; i < copied; ++i) {
        if (transitions && i + 1 < copied && same_transition(events[i], events[i + 1])) {
            ++reps;
            continue;
        }
        if (pos > kParityEntryLimit) break;
        if (emitted > 0) put(text.get(), &pos, ",");
        put_parity_event(text.get(), &pos, events[i], reps);
        ++emitted;
        reps = 1;
    }
    put(text.get(), &pos, "],\"emitted\":%u}", emitted);
    debug_server_send_line(text.get());
}

void handle_parity_ctl(int32_t id, const char* line) {
    if (json_get_int(line, "reset", 0) != 0) parity_trace_reset();
    const int arm = arm_arg(line);
    if (arm >= 0) parity_trace_arm(arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"frozen\":%d,\"total\":%" PRIu64 "}", id,
                          parity_trace_is_armed(), parity_trace_is_frozen(), parity_trace_total());
}

void handle_devtrace_dump(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 65536);
    if (count < 1) count = 1;
    if (count > DEVICE_TRACE_RING) count = DEVICE_TRACE_RING;
    const uint64_t cyc_lo = cycle_arg(line, "cyc_lo", 0);
    const uint64_t cyc_hi = cycle_arg(line, "cyc_hi", UINT64_MAX);
    const int64_t src = json_get_int(line, "src", -1);
    std::unique_ptr<DeviceTraceEntry[]> entries(new (std::nothrow) DeviceTraceEntry[size_t(count)]);
    std::unique_ptr<char[]> text(new (std::nothrow) char[kDumpText]);
    if (!entries || !text) return send_error(id, "oom");
    const uint32_t copied = device_trace_get(entries.get(), uint32_t(count));
    size_t pos = 0;
    put(text.get(), &pos,
        "{\"id\":%d,\"ok\":true,\"total\":%" PRIu64 ",\"armed\":%d,\"count\":%u,\"events\":[", id,
        device_trace_total(), device_trace_is_armed(), copied);
    uint32_t emitted = 0;
    for (uint32_t i = 0; i < copied; ++i) {
        const DeviceTraceEntry& e = entries[i];
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const uint64_t cycle = e.cycle;
        const uint32_t source = e.source;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (cycle < cyc_lo || cycle >= cyc_hi) continue;
        if (src >= 0 && source != uint64_t(src)) continue;
        if (pos > kDeviceEntryLimit) break;
        put(text.get(), &pos,
            "%s{\"seq\":%" PRIu64 ",\"cycle\":%" PRIu64 ",\"frame\":%u,\"srcn\":%u,\"src\":\"%s\",\"detail\":%u}",
            emitted > 0 ? "," : "", e.seq, cycle, e.frame, source, device_source_str(source), e.detail);
        ++emitted;
    }
    put(text.get(), &pos, "],\"emitted\":%u}", emitted);
    debug_server_send_line(text.get());
}

void handle_devtrace_ctl(int32_t id, const char* line) {
    if (json_get_int(line, "reset", 0) != 0) device_trace_reset();
    const int arm = arm_arg(line);
    if (arm >= 0) device_trace_arm(arm);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%" PRIu64 "}", id, device_trace_is_armed(),
                          device_trace_total());
}
