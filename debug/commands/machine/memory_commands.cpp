// Register and memory commands: liveness, the guest's registers, and guest memory reads and writes.
#include <cstdio>
#include <cstdlib>

#include "debug/commands/machine/bulk_ram_write.h"
#include "debug/server/command_handlers.h"
#include "debug/server/debug_server.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/machine/probes.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/coherence/segment_misses.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/memory.h"

// Segment misses are not counted until the coherence segment-miss count is built; they answer 0.
void handle_ping(int32_t id, const char*) {
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"dispatch_miss_total\":%llu,\"dispatch_miss_unique\":%d,"
        "\"segment_miss_total\":%llu}",
        id, (unsigned long long)debug_server_frame_count(), (unsigned long long)crash_trace_unknown_seq_get(),
        int(debug_unknown_dispatch_unique()), (unsigned long long)psx_segment_miss_total());
}

void handle_get_registers(int32_t id, const char*) {
    const CPUState* cpu = debug_server_cpu();
    if (cpu == nullptr) return send_error(id, "no cpu");
    char text[4096];
    int n = std::snprintf(text, sizeof text, "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"gpr\":[", id,
                          (unsigned long long)debug_server_frame_count());
    for (int i = 0; i < 32; ++i) n += std::snprintf(text + n, sizeof text - size_t(n), "%s\"0x%08X\"", i ? "," : "", cpu->r[i]);
    std::snprintf(text + n, sizeof text - size_t(n),
                  "],\"hi\":\"0x%08X\",\"lo\":\"0x%08X\",\"cop0_sr\":\"0x%08X\",\"cop0_cause\":\"0x%08X\","
                  "\"cop0_epc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                  cpu->hi, cpu->lo, cpu->cop0[PSX_COP0_SR], cpu->cop0[PSX_COP0_CAUSE], cpu->cop0[PSX_COP0_EPC], i_stat,
                  i_mask, cpu->pc);
    debug_server_send_line(text);
}

// "read_ram" and "dump_ram": len bytes through the bus (I/O addresses with their side effects).
void handle_read_ram(int32_t id, const char* line) {
    char text[32];
    if (json_get_str(line, "addr", text, sizeof text) == nullptr) return send_error(id, "missing addr");
    const uint32_t addr = hex_to_u32(text);
    int64_t len = json_get_int(line, "len", 1);
    const int64_t ram = g_psx_ram_size != 0 ? int64_t(g_psx_ram_size) : int64_t(2) << 20;
    if (len < 1) len = 1;
    if (len > ram) len = ram;
    const size_t size = size_t(len) * 2 + 256;
    char* reply = static_cast<char*>(std::malloc(size));
    if (reply == nullptr) return send_error(id, "alloc failed");
    static const char kDigits[] = "0123456789abcdef";
    int n = std::snprintf(reply, size, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"len\":%d,\"hex\":\"", id, addr, int(len));
    for (int64_t i = 0; i < len; ++i) {
        const uint32_t byte = psx_read_byte(addr + uint32_t(i)) & 0xFFu;
        reply[n++] = kDigits[byte >> 4];
        reply[n++] = kDigits[byte & 15];
    }
    std::snprintf(reply + n, size - size_t(n), "\"}");
    debug_server_send_line(reply);
    std::free(reply);
}

void handle_write_ram(int32_t id, const char* line) {
    char addr_text[32];
    char val_text[32];
    if (json_get_str(line, "addr", addr_text, sizeof addr_text) == nullptr) return send_error(id, "missing addr");
    if (json_get_str(line, "val", val_text, sizeof val_text) == nullptr) return send_error(id, "missing val");
    psx_host_write_byte(hex_to_u32(addr_text), hex_to_u32(val_text) & 0xFFu);
    send_ok(id);
}

void handle_write_bulk(int32_t id, const char* line) {
    const char* error = debug_bulk_write(line);
    if (error != nullptr) return send_error(id, error);
    send_ok(id);
}
