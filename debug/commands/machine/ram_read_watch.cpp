// Debug server read recording: RAM loads of a watched range during one armed frame, and the
// commands that arm it and list what it recorded.
#include "debug/commands/machine/ram_read_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/server/command_handlers.h"
#include "debug/commands/machine/probes.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/traces/freeze_dumps.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/clock/clock.h"
#include "runtime/env_switch.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/memory.h"

extern "C" {
int g_ram_read_watch_active = 0;
}

namespace {

constexpr uint32_t kRecordEntries = 400000;
constexpr uint32_t kSioData = 0x1F801040;

// Kinds 0..3 are written by recorder hooks that stay empty until the memory write recorders are
// built; reads are kind 4.
enum RecordKind : uint8_t { kRamWrite = 0, kScratchWrite = 1, kIoWrite = 2, kIoRead = 3, kRamRead = 4 };

struct RecordEntry {
    uint8_t kind;
    uint32_t address, value, pc, ra;
    uint64_t cycle;
};

RecordEntry* s_records = nullptr;
uint32_t s_count = 0;
uint32_t s_overflow = 0;
int64_t s_armed_frame = -1;
uint32_t s_watch_lo = 0;
uint32_t s_watch_hi = 0;

const char* kind_name(uint8_t kind) {
    static const char* const kNames[] = {"ramw", "spw", "mmiow", "mmior", "ramr"};
    return kind <= kRamRead ? kNames[kind] : "?";
}

void arm(int64_t frame) {
    s_armed_frame = frame < 0 ? -1 : frame;
    s_count = 0;
    s_overflow = 0;
}

int64_t bounded(int64_t value, int64_t lo, int64_t hi) { return value < lo ? lo : value > hi ? hi : value; }

}  // namespace

extern "C" void debug_server_trace_ram_read_watch(uint32_t address, uint32_t value) {
    if (address < s_watch_lo || address >= s_watch_hi) return;
    if (s_armed_frame < 0 || uint64_t(s_armed_frame) != debug_server_frame_count()) return;
    if (s_records == nullptr) {
        s_records = static_cast<RecordEntry*>(std::calloc(kRecordEntries, sizeof(RecordEntry)));
        if (s_records == nullptr) return;
    }
    if (s_count >= kRecordEntries) {
        ++s_overflow;
        return;
    }
    s_records[s_count++] = RecordEntry{kRamRead, address, value, 0, 0, psx_get_cycle_count()};
}

extern "C" void debug_server_dump_watched_writes(FILE* out, const uint32_t* addresses, uint32_t count) {
    if (out == nullptr || addresses == nullptr || count > 32) return;
    std::fprintf(out, "{\"kind\":\"coverage\",\"total_writes\":%llu,\"retained_writes\":%u}\n", 0ULL, 0u);
    if (s_armed_frame < 0) return;
    std::fprintf(out, "{\"kind\":\"recorded_frame_coverage\",\"frame\":%lld,\"count\":%u,\"overflow\":%u}\n",
                 (long long)s_armed_frame, s_count, s_overflow);
    for (uint32_t i = 0; i < s_count; ++i) {
        const RecordEntry& e = s_records[i];
        const char* kind = nullptr;
        if (e.kind == kIoWrite || e.kind == kIoRead) {
            if (e.kind == kIoWrite && e.address == kSioData) {
                std::fprintf(out,
                             "{\"kind\":\"recorded_sio_write\",\"i\":%u,\"frame\":%lld,\"cycle\":%llu,\"new\":%u,"
                             "\"pc\":%u,\"ra\":%u}\n",
                             i, (long long)s_armed_frame, (unsigned long long)e.cycle, e.value, e.pc, e.ra);
            }
            kind = e.kind == kIoWrite ? "recorded_mmio_write" : "recorded_mmio_read";
        } else if ((e.kind == kRamWrite || e.kind == kRamRead) && count > 0 &&
                   std::find(addresses, addresses + count, e.address) != addresses + count) {
            kind = e.kind == kRamWrite ? "recorded_write" : "recorded_read";
        }
        if (kind == nullptr) continue;
        std::fprintf(out,
                     "{\"kind\":\"%s\",\"i\":%u,\"frame\":%lld,\"cycle\":%llu,\"addr\":%u,\"new\":%u,\"pc\":%u,"
                     "\"ra\":%u}\n",
                     kind, i, (long long)s_armed_frame, (unsigned long long)e.cycle, e.address, e.value, e.pc, e.ra);
    }
}

extern "C" void debug_install_memory_hooks(void) {
    memory_set_ram_read_watch_hook(&g_ram_read_watch_active, debug_server_trace_ram_read_watch);
    // A dispatch the break range or the cycle watch waits for is captured as it happens; this
    // program never pauses, so the capture is what "dirty_break_state" and "cyc_watch" report.
    dirty_ram_set_dispatch_watch(debug_server_dirty_break_maybe_pause);
}

void debug_read_recording_set_range(uint32_t lo, uint32_t hi) {
    s_watch_lo = lo;
    s_watch_hi = hi;
    g_ram_read_watch_active = lo < hi ? 1 : 0;
}

void debug_read_recording_apply_env(void) {
    if (const char* frame = env_switch_text("PSX_RECORD_FRAME")) arm(std::strtoll(frame, nullptr, 0));
    if (const char* range = env_switch_text("PSX_READ_WATCH")) {
        char text[64];
        std::snprintf(text, sizeof text, "%s", range);
        char* comma = std::strchr(text, ',');
        if (comma != nullptr) {
            *comma = '\0';
            debug_read_recording_set_range(uint32_t(std::strtoul(text, nullptr, 0)), uint32_t(std::strtoul(comma + 1, nullptr, 0)));
        }
    }
}

void debug_read_recording_reset(void) {
    arm(-1);
    debug_read_recording_set_range(0, 0);
}

void handle_record_frame(int32_t id, const char* line) {
    arm(json_get_int(line, "frame", -1));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed_frame\":%lld,\"cur_frame\":%llu}", id, (long long)s_armed_frame,
                          (unsigned long long)debug_server_frame_count());
}

void handle_record_frame_dump(int32_t id, const char* line) {
    int64_t offset = json_get_int(line, "offset", 0);
    if (offset < 0) offset = 0;
    const int64_t count = bounded(json_get_int(line, "count", 1500), 1, 4000);
    const int64_t kind = json_get_int(line, "kind", -1);
    const size_t size = size_t(count) * 160 + 512;
    char* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr) return send_error(id, "oom");
    size_t n = size_t(std::snprintf(text, size, "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"overflow\":%u,\"offset\":%d,\"entries\":[",
                                    id, (long long)s_armed_frame, s_count, s_overflow, int(offset)));
    int64_t listed = 0;
    for (uint32_t i = uint32_t(offset < int64_t(s_count) ? offset : s_count); i < s_count && listed < count; ++i) {
        const RecordEntry& e = s_records[i];
        if (kind >= 0 && e.kind != kind) continue;
        n += size_t(std::snprintf(text + n, size - n,
                                  "%s{\"i\":%u,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":"
                                  "\"0x%08X\",\"cyc\":%llu}",
                                  listed ? "," : "", i, kind_name(e.kind), e.address, e.value, e.pc, e.ra,
                                  (unsigned long long)e.cycle));
        ++listed;
    }
    std::snprintf(text + n, size - n, "]}");
    debug_server_send_line(text);
    std::free(text);
}

void handle_record_reads_dump(int32_t id, const char* line) {
    int64_t skip = json_get_int(line, "offset", 0);
    const int64_t count = bounded(json_get_int(line, "count", 1500), 1, 4000);
    const size_t size = size_t(count) * 112 + 512;
    char* text = static_cast<char*>(std::malloc(size));
    if (text == nullptr) return send_error(id, "oom");
    size_t n = size_t(std::snprintf(text, size, "{\"id\":%d,\"ok\":true,\"frame\":%lld,\"total\":%u,\"offset\":%d,\"entries\":[", id,
                                    (long long)s_armed_frame, s_count, int(skip)));
    int64_t listed = 0;
    for (uint32_t i = 0; i < s_count && listed < count; ++i) {
        const RecordEntry& e = s_records[i];
        if (e.kind != kIoRead) continue;
        if (skip > 0) {
            --skip;
            continue;
        }
        n += size_t(std::snprintf(text + n, size - n, "%s{\"i\":%u,\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                                  listed ? "," : "", i, e.address, e.value, e.pc));
        ++listed;
    }
    std::snprintf(text + n, size - n, "]}");
    debug_server_send_line(text);
    std::free(text);
}
