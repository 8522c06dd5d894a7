// Frame records: the per-frame history ring of guest state, the four RAM snapshot slots and the
// commands that read them.
#include "debug/commands/traces/frame_records.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/server/command_handlers.h"
#include "debug/server/debug_server.h"
#include "debug/commands/video/display_ring.h"
#include "debug/commands/traces/frame_fingerprints.h"
#include "debug/commands/traces/freeze_dumps.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/sio/sio.h"
#include "gpu/display.h"
#include "runtime/clock/clock.h"
#include "runtime/env_switch.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"

namespace {

constexpr uint32_t kSnapshotBytes = 128;
constexpr int64_t kMaxListFrames = 200;

struct DebugFrameRecord {
    uint32_t frame;
    int32_t verify;  // -1: no verification result
    int32_t diff_count;
    uint32_t gpr[32];
    uint32_t hi, lo;
    uint32_t sr, cause, epc;
    uint32_t i_stat, i_mask;
    int16_t disp_x, disp_y, disp_w, disp_h;
    uint8_t disp_off;
    uint16_t pad;
    uint16_t sio_stat, sio_ctrl;
    uint32_t dispatch_count;
    uint64_t total_dispatches;
    char last_func[32];
    uint32_t snapshot_base[4];
    uint8_t snapshot[4][kSnapshotBytes];
};

DebugFrameRecord* s_ring = nullptr;
uint64_t s_frame_count = 0;  // frames recorded; the next frame's number
uint32_t s_snapshot_addr[4] = {};
int32_t s_snapshot_active[4] = {};
bool s_fmv_quiet = false;
// PSX_DEBUG_FMV_QUIET, read on the first request for movie quiet; -1 until then.
int s_fmv_quiet_allowed = -1;

bool in_ring(uint64_t frame, uint64_t total) {
    const uint64_t oldest = total > kFrameHistoryRecords ? total - kFrameHistoryRecords : 0;
    return frame >= oldest && frame < total;
}

// The record of a frame still held, or null.
const DebugFrameRecord* held(uint64_t frame, uint64_t total) {
    if (s_ring == nullptr || !in_ring(frame, total)) return nullptr;
    const DebugFrameRecord& r = s_ring[frame % kFrameHistoryRecords];
    return r.frame == uint32_t(frame) ? &r : nullptr;
}

void fill(DebugFrameRecord* r, uint32_t frame, const CPUState* cpu) {
    std::memset(r, 0, sizeof *r);
    r->frame = frame;
    r->verify = -1;
    std::memcpy(r->gpr, cpu->r, sizeof r->gpr);
    r->hi = cpu->hi;
    r->lo = cpu->lo;
    r->sr = cpu->cop0[PSX_COP0_SR];
    r->cause = cpu->cop0[PSX_COP0_CAUSE];
    r->epc = cpu->cop0[PSX_COP0_EPC];
    r->i_stat = i_stat;
    r->i_mask = i_mask;
    GpuDisplayInfo display{};
    gpu_get_display_info(&display);
    r->disp_x = int16_t(display.x);
    r->disp_y = int16_t(display.y);
    r->disp_w = int16_t(display.width);
    r->disp_h = int16_t(display.height);
    r->disp_off = display.disabled != 0 ? 1 : 0;
    r->pad = sio_get_pad_buttons();
    r->sio_stat = sio_peek_stat();
    r->sio_ctrl = sio_peek_ctrl();
    r->total_dispatches = frame;
    std::snprintf(r->last_func, sizeof r->last_func, "(no tracking)");
    for (int slot = 0; slot < 4; ++slot) {
        r->snapshot_base[slot] = s_snapshot_addr[slot];
        if (s_snapshot_active[slot] == 0 || s_snapshot_addr[slot] == 0) continue;
        for (uint32_t i = 0; i < kSnapshotBytes; ++i) r->snapshot[slot][i] = uint8_t(psx_read_byte(s_snapshot_addr[slot] + i));
    }
}

// Reads "start" and "end" for the list commands; false after answering an error.
bool list_window(int32_t id, const char* line, int64_t* start, int64_t* end) {
    *start = json_get_int(line, "start", -1);
    *end = json_get_int(line, "end", -1);
    if (*start < 0 || *end < 0) {
        send_error(id, "missing start/end");
        return false;
    }
    if (*end - *start >= kMaxListFrames) {
        send_error(id, "max 200 frames per request");
        return false;
    }
    return true;
}

}  // namespace

extern "C" void debug_server_set_fmv_quiet(int on) {
    if (s_fmv_quiet_allowed < 0) s_fmv_quiet_allowed = env_switch_starts("PSX_DEBUG_FMV_QUIET", '0') ? 0 : 1;
    s_fmv_quiet = s_fmv_quiet_allowed != 0 && on != 0;
}

extern "C" int debug_server_fmv_quiet(void) { return s_fmv_quiet ? 1 : 0; }

extern "C" uint64_t debug_server_record_frame(uint64_t) {
    const uint64_t f = s_frame_count;
    if (s_fmv_quiet) {
        s_frame_count = f + 1;
        return 0;
    }
    const CPUState* cpu = debug_server_cpu();
    if (s_ring == nullptr || cpu == nullptr) {
        s_frame_count = f + 1;
        return 0;
    }
    fill(&s_ring[f % kFrameHistoryRecords], uint32_t(f), cpu);
    debug_display_ring_capture(f);
    debug_fingerprint_record(uint32_t(f + 1));
    s_frame_count = f + 1;
    return psx_get_cycle_count();
}

extern "C" uint64_t debug_server_frame_count(void) { return s_frame_count; }

extern "C" void debug_server_freeze_dump_frame_history_json(FILE* out, uint32_t max) {
    if (out == nullptr) return;
    const uint64_t total = s_frame_count;
    std::fputc('[', out);
    if (s_ring != nullptr && max != 0 && total != 0) {
        const uint64_t by_ring = total > kFrameHistoryRecords ? total - kFrameHistoryRecords : 0;
        const uint64_t by_max = total > max ? total - max : 0;
        bool first = true;
        for (uint64_t frame = by_ring > by_max ? by_ring : by_max; frame < total; ++frame) {
            const DebugFrameRecord* r = held(frame, total);
            if (r == nullptr) continue;
            std::fprintf(out,
                         "%s{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"cause\":\"0x%08X\",\"epc\":\"0x%08X\","
                         "\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pad\":\"0x%04X\",\"sio_stat\":\"0x%04X\","
                         "\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
                         "\"disp\":{\"x\":%u,\"y\":%u,\"w\":%u,\"h\":%u,\"off\":%u},\"last_func\":\"%s\"}",
                         first ? "" : ",", r->frame, r->verify, r->sr, r->cause, r->epc, r->i_stat, r->i_mask, r->pad,
                         r->sio_stat, r->sio_ctrl, r->dispatch_count, (unsigned long long)r->total_dispatches,
                         uint32_t(uint16_t(r->disp_x)), uint32_t(uint16_t(r->disp_y)), uint32_t(uint16_t(r->disp_w)),
                         uint32_t(uint16_t(r->disp_h)), uint32_t(r->disp_off), r->last_func);
            first = false;
        }
    }
    std::fputc(']', out);
}

void debug_frame_records_allocate(void) {
    if (s_ring == nullptr) {
        s_ring = static_cast<DebugFrameRecord*>(std::calloc(kFrameHistoryRecords, sizeof(DebugFrameRecord)));
    }
    // Slot 0 would otherwise pass for frame 0 before anything is recorded.
    if (s_ring != nullptr && s_frame_count == 0) s_ring[0].frame = UINT32_MAX;
    std::memset(s_snapshot_addr, 0, sizeof s_snapshot_addr);
    std::memset(s_snapshot_active, 0, sizeof s_snapshot_active);
}

void debug_frame_records_reset(void) {
    s_frame_count = 0;
    s_fmv_quiet = false;
    s_fmv_quiet_allowed = -1;
    if (s_ring != nullptr) s_ring[0].frame = UINT32_MAX;
    std::memset(s_snapshot_addr, 0, sizeof s_snapshot_addr);
    std::memset(s_snapshot_active, 0, sizeof s_snapshot_active);
}

void handle_frame(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%llu}", id, (unsigned long long)s_frame_count);
}

void handle_history(int32_t id, const char*) {
    const uint64_t total = s_frame_count;
    const uint64_t oldest = total > kFrameHistoryRecords ? total - kFrameHistoryRecords : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%llu,\"oldest\":%llu,\"newest\":%llu}", id,
                          (unsigned long long)total, (unsigned long long)oldest,
                          (unsigned long long)(total > 0 ? total - 1 : 0));
}

void handle_get_frame(int32_t id, const char* line) {
    const int64_t frame = json_get_int(line, "frame", -1);
    if (frame < 0) return send_error(id, "missing frame");
    if (s_ring == nullptr || !in_ring(uint64_t(frame), s_frame_count)) return send_error(id, "frame not in buffer");
    const DebugFrameRecord* r = held(uint64_t(frame), s_frame_count);
    if (r == nullptr) return send_error(id, "frame record mismatch");
    char* text = static_cast<char*>(std::malloc(8192));
    if (text == nullptr) return send_error(id, "alloc failed");
    int n = std::snprintf(
        text, 8192,
        "{\"id\":%d,\"ok\":true,\"frame\":%u,\"verify_pass\":%d,\"diff_count\":%d,\"cop0_sr\":\"0x%08X\","
        "\"cop0_cause\":\"0x%08X\",\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\","
        "\"display\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"disabled\":%d},\"pad_buttons\":\"0x%04X\","
        "\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"dispatch_count\":%u,\"total_dispatches\":%llu,"
        "\"last_func\":\"%s\",\"gpr\":[",
        id, r->frame, r->verify, r->diff_count, r->sr, r->cause, r->epc, r->i_stat, r->i_mask, r->disp_x, r->disp_y,
        r->disp_w, r->disp_h, r->disp_off, r->pad, r->sio_stat, r->sio_ctrl, r->dispatch_count,
        (unsigned long long)r->total_dispatches, r->last_func);
    for (int i = 0; i < 32; ++i) n += std::snprintf(text + n, size_t(8192 - n), "%s\"0x%08X\"", i ? "," : "", r->gpr[i]);
    std::snprintf(text + n, size_t(8192 - n), "]}");
    debug_server_send_line(text);
    std::free(text);
}

void handle_frame_range(int32_t id, const char* line) {
    int64_t start, end;
    if (!list_window(id, line, &start, &end)) return;
    constexpr size_t kSize = 51456;
    char* text = static_cast<char*>(std::malloc(kSize));
    if (text == nullptr) return send_error(id, "alloc failed");
    const uint64_t total = s_frame_count;
    size_t n = size_t(std::snprintf(text, kSize, "{\"id\":%d,\"ok\":true,\"frames\":[", id));
    for (int64_t f = start; f <= end; ++f) {
        const char* comma = f > start ? "," : "";
        if (const DebugFrameRecord* r = held(uint64_t(f), total)) {
            n += size_t(std::snprintf(text + n, kSize - n,
                                      "%s{\"frame\":%u,\"verify\":%d,\"sr\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"pad\":\"0x%04X\"}",
                                      comma, r->frame, r->verify, r->sr, r->i_stat, r->pad));
        } else {
            n += size_t(std::snprintf(text + n, kSize - n, "%s{\"frame\":%d,\"available\":false}", comma, int(f)));
        }
    }
    std::snprintf(text + n, kSize - n, "]}");
    debug_server_send_line(text);
    std::free(text);
}

void handle_frame_timeseries(int32_t id, const char* line) {
    int64_t start, end;
    if (!list_window(id, line, &start, &end)) return;
    constexpr size_t kSize = 64256;
    char* text = static_cast<char*>(std::malloc(kSize));
    if (text == nullptr) return send_error(id, "alloc failed");
    const uint64_t total = s_frame_count;
    size_t n = size_t(std::snprintf(text, kSize, "{\"id\":%d,\"ok\":true,\"ts\":[", id));
    for (int64_t f = start; f <= end; ++f) {
        const char* comma = f > start ? "," : "";
        if (const DebugFrameRecord* r = held(uint64_t(f), total)) {
            n += size_t(std::snprintf(text + n, kSize - n,
                                      "%s{\"f\":%u,\"v\":%d,\"sr\":\"0x%08X\",\"ist\":\"0x%08X\",\"imk\":\"0x%08X\","
                                      "\"pad\":\"0x%04X\",\"dc\":%u}",
                                      comma, r->frame, r->verify, r->sr, r->i_stat, r->i_mask, r->pad, r->dispatch_count));
        } else {
            n += size_t(std::snprintf(text + n, kSize - n, "%snull", comma));
        }
    }
    std::snprintf(text + n, kSize - n, "]}");
    debug_server_send_line(text);
    std::free(text);
}

void handle_first_failure(int32_t id, const char*) {
    const uint64_t total = s_frame_count;
    const uint64_t oldest = total > kFrameHistoryRecords ? total - kFrameHistoryRecords : 0;
    for (uint64_t f = oldest; f < total; ++f) {
        const DebugFrameRecord* r = held(f, total);
        if (r != nullptr && r->verify == 0) {
            return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%u,\"diff_count\":%d}", id, r->frame, r->diff_count);
        }
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":-1,\"message\":\"no failures found\"}", id);
}

void handle_read_frame_ram(int32_t id, const char* line) {
    const int64_t frame = json_get_int(line, "frame", -1);
    if (frame < 0) return send_error(id, "missing frame");
    if (s_ring == nullptr) return send_error(id, "ring buffer not allocated");
    char text[32];
    if (json_get_str(line, "addr", text, sizeof text) == nullptr) return send_error(id, "missing addr");
    const uint32_t addr = hex_to_u32(text);
    const DebugFrameRecord* r = held(uint64_t(frame), s_frame_count);
    if (r == nullptr) return send_error(id, "frame not in buffer");
    int64_t len = json_get_int(line, "len", 1);
    if (len < 1) len = 1;
    if (len > int64_t(kSnapshotBytes)) len = kSnapshotBytes;
    for (int slot = 0; slot < 4; ++slot) {
        const uint32_t base = r->snapshot_base[slot];
        if (base == 0 || addr < base || uint64_t(addr) + uint64_t(len) > uint64_t(base) + kSnapshotBytes) continue;
        char hex[2 * kSnapshotBytes + 1];
        for (int64_t i = 0; i < len; ++i) std::snprintf(hex + 2 * i, 3, "%02x", r->snapshot[slot][addr - base + uint32_t(i)]);
        hex[2 * len] = '\0';
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame\":%d,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"%s\"}", id,
                                     int(frame), addr, int(len), hex);
    }
    send_error(id, "address not in any snapshot region for this frame");
}

void handle_set_snapshot(int32_t id, const char* line) {
    const int64_t slot = json_get_int(line, "slot", -1);
    if (slot < 0 || slot > 3) return send_error(id, "invalid slot (0-3)");
    char text[32];
    if (json_get_str(line, "addr", text, sizeof text) == nullptr) return send_error(id, "missing addr");
    const uint32_t addr = hex_to_u32(text);
    s_snapshot_addr[slot] = addr;
    s_snapshot_active[slot] = addr != 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, int(slot), addr);
}

void handle_get_snapshots(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"snapshots\":[{\"slot\":0,\"addr\":\"0x%08X\",\"active\":%d},{\"slot\":1,\"addr\":"
        "\"0x%08X\",\"active\":%d},{\"slot\":2,\"addr\":\"0x%08X\",\"active\":%d},{\"slot\":3,\"addr\":\"0x%08X\","
        "\"active\":%d}]}",
        id, s_snapshot_addr[0], s_snapshot_active[0], s_snapshot_addr[1], s_snapshot_active[1], s_snapshot_addr[2],
        s_snapshot_active[2], s_snapshot_addr[3], s_snapshot_active[3]);
}
