// Memory-card commands: the two slots and their images, card transactions, the card read summary
// and data-write ring, the card hand-off ring, and the card trace, which nothing records until the
// card tracer is built.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/handler_helpers.h"
#include "debug/server/json_text.h"
#include "debug/server/machine_hooks.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/sio/memcard.h"
#include "devices/sio/sio_diag.h"

namespace {

constexpr int64_t kCardBytes = 131072;

void slot_status(std::string* text, int slot) {
    char path[1024] = "";
    uint8_t magic[2] = {};
    int32_t present = 0;
    int32_t dirty = 0;
    memcard_debug_info(slot, path, magic, &present, &dirty);
    auto shown = [](uint8_t c) { return c >= 32 && c <= 126 && c != '"' && c != '\\' ? char(c) : '?'; };
    debug_text_append(text, "\"slot%d\":{\"present\":%s,\"dirty\":%s,\"path\":\"", slot, present ? "true" : "false",
           dirty ? "true" : "false");
    *text += debug_json_escaped(path, 1023);
    debug_text_append(text, "\",\"magic\":\"%c%c\",\"magic_hex\":\"%02X%02X\",\"flush_result\":%d}", shown(magic[0]), shown(magic[1]),
           magic[0], magic[1], memcard_last_flush_result(slot));
}

}  // namespace

void handle_mc_status(int32_t id, const char*) {
    std::string text = "{\"id\":" + std::to_string(id) + ",\"ok\":true,";
    slot_status(&text, 0);
    text += ",";
    slot_status(&text, 1);
    text += "}";
    debug_server_send_line(text.c_str());
}

void handle_card_buffer_dump(int32_t id, const char* line) {
    const int64_t slot = json_get_int(line, "slot", 0);
    const int64_t offset = json_get_int(line, "offset", 0);
    int64_t len = json_get_int(line, "len", 256);
    if (slot != 0 && slot != 1) return send_error(id, "bad slot");
    if (offset < 0 || offset > kCardBytes) return send_error(id, "bad offset");
    if (len <= 0) return send_error(id, "bad len");
    if (len > kCardBytes - offset) len = kCardBytes - offset;
    uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size_t(len) + 1));
    if (bytes == nullptr) return send_error(id, "alloc failed");
    const int copied = memcard_debug_read_buffer(int(slot), uint32_t(offset), uint32_t(len), bytes);
    if (copied <= 0) {
        std::free(bytes);
        return send_error(id, "slot empty or read failed");
    }
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"slot\":%d,\"offset\":%lld,\"len\":%d,\"hex\":\"", id, int(slot), (long long)offset,
           copied);
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 0; i < copied; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    std::free(bytes);
    text += "\"}";
    debug_server_send_line(text.c_str());
}

void handle_card_txn_dump(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 16);
    const int64_t filter = json_get_int(line, "slot", -1);
    const SioCardTxnRecord* log = nullptr;
    uint32_t next = 0;
    int open = 0;
    const uint32_t total = sio_get_card_txns(&log, &next, &open);
    if (count < 1) count = 1;
    if (count > int64_t(total)) count = total;
    if (count > SIO_TXN_CAPACITY) count = SIO_TXN_CAPACITY;
    const uint32_t n = uint32_t(count);
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total_closed\":%u,\"open\":%s,\"slot_filter\":%lld,\"count\":%u,\"entries\":[",
                      id, total, open ? "true" : "false", (long long)filter, n);
    int emitted = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const SioCardTxnRecord& t = log[(next + SIO_TXN_CAPACITY - n + k) % SIO_TXN_CAPACITY];
        if (filter >= 0 && t.port != filter) continue;
        if (emitted++) text += ",";
        emit_card_txn_json(&text, &t, false);
    }
    const SioCardTxnRecord* live = sio_get_card_txn_live();
    if (live != nullptr && (filter < 0 || live->port == filter)) {
        if (emitted++) text += ",";
        emit_card_txn_json(&text, live, true);
    }
    debug_text_append(&text, "],\"emitted\":%d}", emitted);
    debug_server_send_line(text.c_str());
}

void handle_card_handoff(int32_t id, const char* line) {
    const int64_t count = json_get_int(line, "count", 64);
    uint32_t next = 0;
    uint32_t total = 0;
    const SioCardHandoffRecord* ring = sio_get_card_handoff(&next, &total);
    const uint32_t capacity = sio_card_handoff_cap();
    const int64_t held = total < capacity ? total : capacity;
    const int64_t n = count < held ? count : held;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"armed\":%d,\"total\":%u,\"count\":%lld,\"entries\":[", id,
           sio_card_handoff_armed(), total, (long long)(n > 0 ? n : 0));
    static const char* const kKinds[] = {"?", "probe_abort", "b7_set", "b7_clear", "tx", "card_ack"};
    for (int64_t k = 0; k < n; ++k) {
        const SioCardHandoffRecord& r = ring[(capacity + next - uint32_t(n) + uint32_t(k)) % capacity];
        debug_text_append(&text,
               "%s{\"kind\":\"%s\",\"byte\":\"0x%02X\",\"imask\":\"0x%03X\",\"pc\":\"0x%08X\",\"func\":\"0x%08X\","
               "\"ctrl\":\"0x%04X\",\"stat\":\"0x%04X\",\"card_state\":%u,\"cyc\":%llu}",
               k ? "," : "", r.kind <= 5 ? kKinds[r.kind] : "?", r.byte, r.imask, r.store_pc, r.function, r.ctrl & 0xFFFFu,
               r.stat & 0xFFFFu, r.card_state, (unsigned long long)r.cycle);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_card_trace_dump(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 200);
    if (count > 65536) count = 65536;
    char text[32];
    const bool filtered = json_get_str(line, "addr_lo", text, sizeof text) != nullptr ||
                          json_get_str(line, "addr_hi", text, sizeof text) != nullptr;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":%lld,\"filtered\":%d,\"entries\":[]}", id,
                          (long long)count, filtered ? 1 : 0);
}

void handle_card_read_summary(int32_t id, const char*) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.card_read_summary == nullptr) return send_error(id, "not available");
    DebugCardRead entries[DEBUG_CARD_READS];
    const uint32_t count = hooks.card_read_summary(entries);
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text, "\"count\":%u,\"cap\":%d,\"entries\":[", count, int(DEBUG_CARD_READS));
    for (uint32_t i = 0; i < count && i < DEBUG_CARD_READS; ++i) {
        const DebugCardRead& e = entries[i];
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"cyc\":%llu,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":%u,\"checksum\":\"0x%02X\",\"data_idx\":%u,"
               "\"current_func\":\"0x%08X\",\"last_store_pc\":\"0x%08X\",\"dest_ram\":\"0x%08X\",\"data_peek\":\"",
               i ? "," : "", (unsigned long long)e.seq, (unsigned long long)e.cyc, e.slot, e.cmd, e.sector, e.checksum,
               e.data_idx, e.current_func, e.last_store_pc, e.dest_ram);
        for (uint8_t b : e.data_peek) debug_text_append(&text, "%02X", b);
        text += "\"}";
        if (text.size() > 15871) break;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_card_read_summary_reset(int32_t id, const char*) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.card_read_summary_reset == nullptr) return send_error(id, "not available");
    hooks.card_read_summary_reset();
    send_ok(id);
}

void handle_card_data_writes(int32_t id, const char* line) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.card_data_writes == nullptr) return send_error(id, "not available");
    std::unique_ptr<DebugCardWrite[]> ring(new (std::nothrow) DebugCardWrite[DEBUG_CARD_WRITES]);
    if (!ring) return send_error(id, "alloc failed");
    uint64_t total = 0;
    uint32_t next = 0;
    const uint32_t held = hooks.card_data_writes(ring.get(), &total, &next);
    int64_t count = json_get_int(line, "count", 256);
    if (count < 1) count = 1;
    if (count > int64_t(held)) count = held;
    if (count > DEBUG_CARD_WRITES) count = DEBUG_CARD_WRITES;
    const uint32_t n = uint32_t(count);
    std::string text = debug_reply_head(id) + ",";
    debug_text_append(&text, "\"total_seq\":%llu,\"avail\":%u,\"count\":%u,\"entries\":[", (unsigned long long)total, held, n);
    for (uint32_t k = 0; k < n && text.size() < 65024; ++k) {
        const DebugCardWrite& w = ring[(next + DEBUG_CARD_WRITES - n + k) % DEBUG_CARD_WRITES];
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"cyc\":%llu,\"addr\":\"0x%08X\",\"value\":\"0x%08X\",\"width\":%u,\"mc_state\":%u,\"mc_idx\":%u,"
               "\"slot\":%u,\"store_pc\":\"0x%08X\",\"func\":\"0x%08X\"}",
               k ? "," : "", (unsigned long long)w.seq, (unsigned long long)w.cyc, w.addr, w.value, w.width, w.mc_state,
               w.mc_idx, w.slot, w.store_pc, w.func);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_card_data_writes_reset(int32_t id, const char*) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.card_data_writes_reset == nullptr) return send_error(id, "not available");
    hooks.card_data_writes_reset();
    send_ok(id);
}
