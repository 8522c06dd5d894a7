// BIOS commands: the active image and its checksums, the ring of calls served by high-level
// emulation, and the log of BIOS table calls with per-call counts.
#include <cstdlib>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/commands/machine/probes.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/memory/memory.h"

namespace {

constexpr size_t kHleTextLimit = 8388096;
constexpr size_t kCountsTextLimit = 2096896;
constexpr size_t kCallsTextLimit = 2096640;
constexpr uint32_t kBiosCallRecords = 65536;
constexpr uint32_t kBiosCallSlots = 2048;

}  // namespace

void handle_bios_info(int32_t id, const char*) {
    const PsxBiosImage& b = psx_bios_image;
    const uint32_t loaded = memory_get_bios_checksum();
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"image_id\":\"", id);
    text += debug_json_escaped(b.image_id != nullptr ? b.image_id : "");
    text += "\",\"sha256\":\"";
    text += debug_json_escaped(b.sha256 != nullptr ? b.sha256 : "");
    debug_text_append(&text,
                      "\",\"crc32\":\"%08X\",\"size\":%u,\"bundled\":%u,\"kbless_ram_lo\":\"0x%X\",\"kbless_ram_hi\":\"0x%X\","
                      "\"kbless_rom_off\":\"0x%X\",\"shell_entry_phys\":\"0x%X\",\"deliver_event_ret\":\"0x%X\","
                      "\"image_wordsum\":\"%08X\",\"loaded_wordsum\":\"%08X\",\"match\":%d}",
                      b.crc32, b.size, b.bundled ? 1u : 0u, b.kbless_ram_lo, b.kbless_ram_hi, b.kbless_rom_off, b.shell_entry_phys,
                      b.deliver_event_ret, b.image_wordsum, loaded, b.image_wordsum == loaded ? 1 : 0);
    debug_server_send_line(text.c_str());
}

void handle_hle_dump(int32_t id, const char* line) {
    int64_t tail = json_get_int(line, "tail", 0);
    const int64_t fn = json_get_int(line, "fn", -1);
    const int64_t route = json_get_int(line, "route", -1);
    const int64_t since = json_get_int(line, "since", -1);
    const uint64_t total = psx_hle_ring_seq();
    if (tail <= 0) {
        return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"boot_skip\":%u,\"boot_turbo_active\":%u,\"total\":%llu}",
                                     id, debug_json_escaped(psx_bios_hle_backend_name()).c_str(),
                                     psx_bios_hle_boot_skip_enabled(), psx_bios_hle_boot_turbo_active(),
                                     (unsigned long long)total);
    }
    if (tail > PSX_HLE_RING_SIZE) tail = PSX_HLE_RING_SIZE;
    const uint64_t oldest = total > PSX_HLE_RING_SIZE ? total - PSX_HLE_RING_SIZE : 0;
    uint64_t start = total - (uint64_t(tail) < total ? uint64_t(tail) : total);
    if (since >= 0) {
        start = uint64_t(since) & 0x7FFFFFFFu;
        if (start < oldest) start = oldest;
        if (start > total) start = total;
    }
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"start\":%llu,\"entries\":[", id, (unsigned long long)total,
                      (unsigned long long)start);
    bool truncated = false;
    bool first = true;
    for (uint64_t seq = start; seq < total; ++seq) {
        const PsxHleRecord* r = psx_hle_ring_entry(seq);
        if (r == nullptr || (fn >= 0 && r->function != uint64_t(fn)) || (route >= 0 && r->route != route)) continue;
        if (text.size() > kHleTextLimit) {
            truncated = true;
            break;
        }
        debug_text_append(&text,
                          "%s{\"seq\":%llu,\"cycle\":%llu,\"cycle_last\":%llu,\"vec\":\"0x%X\",\"fn\":\"0x%02X\",\"a0\":\"0x%08X\","
                          "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\",\"repeat\":%u,"
                          "\"tcb\":\"0x%08X\",\"exc\":%u,\"route\":%u}",
                          first ? "" : ",", (unsigned long long)r->seq, (unsigned long long)r->cycle_first,
                          (unsigned long long)r->cycle_last, r->vector, r->function, r->a[0], r->a[1], r->a[2], r->a[3], r->ra,
                          r->v0, r->repeat, r->tcb, r->in_exception, r->route);
        first = false;
    }
    debug_text_append(&text, "],\"truncated\":%d}", truncated ? 1 : 0);
    debug_server_send_line(text.c_str());
}

// The in-exception flag is not kept with a call; "in_exc" is 0.
void handle_bioscall_dump(int32_t id, const char* line) {
    int64_t tail = json_get_int(line, "tail", 0);
    const int64_t index = json_get_int(line, "index", -1);
    char table_text[32];
    const bool by_table = json_get_str(line, "table", table_text, sizeof table_text) != nullptr;
    const uint32_t table = by_table ? uint32_t(std::strtoull(table_text, nullptr, 0)) : 0;
    auto passes = [&](uint32_t t, uint32_t i) { return (index < 0 || i == uint64_t(index)) && (!by_table || t == table); };
    const uint64_t total = debug_bioscall_total();
    std::string text;
    if (tail <= 0) {
        debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"counts\":[", id, (unsigned long long)total,
                          debug_bioscall_unique());
        bool first = true;
        for (uint32_t slot = 0; slot < kBiosCallSlots && text.size() <= kCountsTextLimit; ++slot) {
            uint32_t t = 0;
            uint32_t i = 0;
            const uint64_t count = debug_bioscall_slot(slot, &t, &i);
            if (count == 0 || !passes(t, i)) continue;
            debug_text_append(&text, "%s{\"table\":\"0x%08X\",\"index\":%u,\"count\":%llu}", first ? "" : ",", t, i,
                              (unsigned long long)count);
            first = false;
        }
        text += "]}";
        return debug_server_send_line(text.c_str());
    }
    if (tail > kBiosCallRecords) tail = kBiosCallRecords;
    const uint64_t n = uint64_t(tail) < total ? uint64_t(tail) : total;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%llu,\"entries\":[", id, (unsigned long long)total,
                      (unsigned long long)n);
    bool first = true;
    for (uint64_t seq = total - n; seq < total && text.size() <= kCallsTextLimit; ++seq) {
        const DebugBiosCall c = debug_bioscall_get(seq);
        if (!passes(c.table, c.index)) continue;
        debug_text_append(&text,
                          "%s{\"seq\":%llu,\"table\":\"0x%08X\",\"index\":%u,\"func\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                          "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"current_func\":\"0x%08X\",\"in_exc\":0,\"frame\":%u}",
                          first ? "" : ",", (unsigned long long)c.seq, c.table, c.index, c.func, c.a0, c.a1, c.a2, c.a3, c.ra,
                          c.current, c.frame);
        first = false;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}
