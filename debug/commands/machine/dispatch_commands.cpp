// Dispatch commands: static-table hits, dispatches to addresses without code and dispatches that
// missed their code segment. No table of dispatched addresses is kept, so dispatch_check and
// dispatch_tail answer fixed values.
#include <cstdio>
#include <cstdlib>

#include "debug/server/command_handlers.h"
#include "debug/commands/machine/probes.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/coherence/segment_misses.h"

namespace {

constexpr size_t kSegmentText = 524288;
constexpr uint32_t kSummaryMax = 200;

}  // namespace

void handle_dispatch_stats(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"static_hits\":%llu,\"miss_total\":%llu,\"miss_unique\":%d,"
                          "\"segment_miss_total\":%llu,\"segment_miss_unique\":%u}",
                          id, (unsigned long long)g_dispatch_static_hits, (unsigned long long)crash_trace_unknown_seq_get(),
                          int(debug_unknown_dispatch_unique()), (unsigned long long)psx_segment_miss_total(),
                          psx_segment_miss_unique());
}

void handle_segment_misses(int32_t id, const char* line) {
    const int32_t tail = int32_t(json_get_int(line, "tail", 0));
    const uint64_t total = psx_segment_miss_total();
    char* text = static_cast<char*>(std::malloc(kSegmentText));
    if (text == nullptr) {
        send_error(id, "oom");
        return;
    }
    size_t n = size_t(std::snprintf(text, kSegmentText, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,", id,
                                    (unsigned long long)total, psx_segment_miss_unique()));
    auto put = [&](const char* format, auto... args) {
        if (n < kSegmentText) n += size_t(std::snprintf(text + n, kSegmentText - n, format, args...));
    };
    if (tail < 1) {
        uint32_t pc[kSummaryMax], home[kSummaryMax], kind[kSummaryMax];
        uint64_t count[kSummaryMax];
        const uint32_t got = psx_segment_miss_summary(pc, home, count, kind, kSummaryMax);
        put("%s", "\"summary\":[");
        for (uint32_t i = 0; i < got && n < 524176u; ++i) {
            put("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", pc[i], home[i],
                (unsigned long long)count[i], psx_segment_miss_kind_name(kind[i]));
        }
    } else {
        uint64_t shown = total < uint64_t(PSX_SEGMENT_MISS_RING) ? total : uint64_t(PSX_SEGMENT_MISS_RING);
        if (uint64_t(tail) < shown) shown = uint64_t(tail);
        put("\"tail\":%d,\"entries\":[", int(shown));
        bool first = true;
        for (uint64_t seq = total - shown; seq < total && n < 524128u; ++seq) {
            const PsxSegmentMiss r = psx_segment_miss_get(seq);
            put("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u,"
                "\"kind\":\"%s\"}",
                first ? "" : ",", (unsigned long long)seq, r.pc, r.home, r.ra, r.sp, r.frame, psx_segment_miss_kind_name(r.kind));
            first = false;
        }
    }
    put("%s", "]}");
    debug_server_send_line(text);
    std::free(text);
}

void handle_dispatch_check(int32_t id, const char* line) {
    char text[32] = "";
    json_get_str(line, "addr", text, sizeof text);
    const uint32_t addr = uint32_t(std::strtoul(text, nullptr, 0));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"found\":%s,\"total\":0}", id, addr,
                          addr == 0 ? "true" : "false");
}

void handle_dispatch_tail(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":0,\"addrs\":[]}", id);
}
