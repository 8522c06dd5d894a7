// Kernel commands: the text the guest printed, the kernel's event control blocks, the guest-thread
// context ring, and the kernel traces this system does not record, which keep their reply shapes
// with nothing in them.
#include <memory>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/debug_server.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "debug/commands/traces/trace_rings.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/clock/scheduler.h"
#include "runtime/memory/memory.h"

namespace {

constexpr uint32_t kEvcbBytes = 28;
constexpr uint32_t kEvcbShown = 32;

// A little-endian guest word read byte by byte through the bus.
uint32_t guest_word(uint32_t address) {
    uint32_t word = 0;
    for (uint32_t i = 0; i < 4; ++i) word |= uint32_t(psx_read_byte(address + i)) << (8 * i);
    return word;
}

}  // namespace

void handle_guest_tty_dump(int32_t id, const char* line) {
    int64_t tail = json_get_int(line, "tail", 4096);
    tail = tail < 0 ? 0 : tail > 65536 ? 65536 : tail;
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[size_t(tail) + 1]);
    if (!bytes) return send_error(id, "oom");
    uint64_t total = 0;
    const size_t copied = tail > 0 ? psx_guest_tty_snapshot(bytes.get(), size_t(tail), &total)
                                   : (psx_guest_tty_snapshot(nullptr, 0, &total), size_t(0));
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%zu,\"hex\":\"", id, (unsigned long long)total, copied);
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < copied; ++i) {
        const uint8_t b = uint8_t(bytes[i]);
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    text += "\"}";
    debug_server_send_line(text.c_str());
}

void handle_evcb_snapshot(int32_t id, const char*) {
    const CPUState* cpu = debug_server_cpu();
    if (cpu == nullptr) return send_error(id, "no cpu ptr");
    const uint32_t base = guest_word(0x120);
    const uint32_t size = guest_word(0x124);
    const uint32_t n = size / kEvcbBytes < kEvcbShown ? size / kEvcbBytes : kEvcbShown;
    uint32_t fields[kEvcbShown][5] = {};
    if (size >= kEvcbBytes) {
        const uint32_t offset = base & g_psx_ram_mask & 0x7FFFFFu;
        for (uint32_t i = 0; i < n && uint64_t(offset) + (i + 1) * kEvcbBytes <= g_psx_ram_size; ++i) {
            for (uint32_t f = 0; f < 5; ++f) fields[i][f] = guest_word(offset + i * kEvcbBytes + 4 * f);
        }
    }
    std::string text;
    debug_text_append(&text,
                      "{\"id\":%d,\"ok\":true,\"snapshot\":{\"seq\":%llu,\"fn_entry_seq\":%llu,\"tag\":\"entry\",\"evcb_base\":\"0x%08X\","
                      "\"evcb_total_bytes\":%u,\"entry_count\":%u,\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"v0\":\"0x%08X\","
                      "\"counter_7514\":%u,\"flag_755A\":\"0x%08X\",\"flag_75C0\":\"0x%08X\",\"frame\":%llu,\"entries\":[",
                      id, ~0ull, ~0ull, base, size, n, cpu->r[4], cpu->r[5], cpu->r[2], guest_word(0x7514),
                      uint32_t(psx_read_byte(0x755A)), guest_word(0x75C0), (unsigned long long)debug_server_frame_count());
    for (uint32_t i = 0; size >= kEvcbBytes && i < n; ++i) {
        debug_text_append(&text,
                          "%s{\"i\":%u,\"class\":\"0x%08X\",\"status\":\"0x%08X\",\"spec\":\"0x%08X\",\"mode\":\"0x%08X\","
                          "\"fhandler\":\"0x%08X\"}",
                          i ? "," : "", i, fields[i][0], fields[i][1], fields[i][2], fields[i][3], fields[i][4]);
    }
    text += "]}}";
    debug_server_send_line(text.c_str());
}

void handle_thread_ctx_ring(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 64);
    count = count < 0 ? 0 : count > PSX_SCHED_RING_CAPACITY ? decltype(count){PSX_SCHED_RING_CAPACITY} : count;
    const uint64_t total = g_thread_ctx_ring_seq;
    const uint64_t available = total < PSX_SCHED_RING_CAPACITY ? total : uint64_t{PSX_SCHED_RING_CAPACITY};
    const uint64_t n = uint64_t(count) < total ? uint64_t(count) : total;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"entries\":[", id, (unsigned long long)total,
                      (unsigned long long)available);
    for (uint64_t k = 0; k < n; ++k) {
        const PsxThreadCtxRecord& r = g_thread_ctx_ring[(total - n + k) % PSX_SCHED_RING_CAPACITY];
        debug_text_append(&text,
                          "%s{\"seq\":%u,\"frame\":%u,\"op\":\"%s\",\"tcb\":\"0x%08X\",\"resume_pc\":\"0x%08X\",\"sp\":\"0x%08X\","
                          "\"ra\":\"0x%08X\",\"sr\":\"0x%08X\",\"epc\":\"0x%08X\"}",
                          k ? "," : "", r.sequence, r.frame, r.kind == 0 ? "save" : "restore", r.tcb, r.resume_pc, r.sp, r.ra,
                          r.sr, r.epc);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

// The kernel traces below are not recorded; their filters select nothing.
void handle_thread_trace(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0,\"oldest_seq\":0}", id);
}

void handle_thread_trace_clear(int32_t id, const char*) { send_ok(id); }

void handle_restore_trace(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

void handle_restore_trace_window(int32_t id, const char* line) {
    const int64_t byte_seq = json_get_int(line, "byte_seq", -1);
    if (byte_seq < 0) return send_error(id, "missing byte_seq");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%lld,\"entries\":[],\"emitted\":0}", id,
                          (long long)byte_seq);
}

void handle_restore_trace_clear(int32_t id, const char*) { send_ok(id); }

void handle_sreg_trace_dump(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"oldest_seq\":0,\"entries\":[],\"emitted\":0}", id);
}

void handle_sreg_trace_find(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"found\":false,\"total\":0,\"entries\":[]}", id);
}

void handle_sreg_trace_stats(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"capacity\":262144}", id);
}

void handle_sreg_trace_clear(int32_t id, const char*) { send_ok(id); }

void handle_evcb_walk_dump(int32_t id, const char*) {
    if (!debug_trace_ring_present(kRingEvcbWalk)) return send_error(id, "evcb ring not allocated");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"shown\":0,\"snapshots\":[]}", id);
}

void handle_evcb_walk_stats(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"entry_count\":0,\"exit_count\":0,\"unwound_count\":0,\"pending_active\":0,"
        "\"ring_cap\":4096,\"max_entries\":32}",
        id);
}
