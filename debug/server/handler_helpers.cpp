// Helpers shared by command handlers: word lists in a text buffer, card transaction objects and
// the window arguments of the function-trace dumps.
#include "debug/server/handler_helpers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"

namespace {

const char* end_reason(uint8_t code) {
    static const char* const kNames[] = {"open",       "success",       "abort_reselect", "abort_reset",
                                         "abort_slot", "abort_bad_cmd", "abort_other"};
    return code < 7 ? kNames[code] : "unknown";
}

void byte_list(std::string* text, const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) debug_text_append(text, "%s\"0x%02X\"", i > 0 ? "," : "", bytes[i]);
}

uint64_t unsigned_arg(const char* line, const char* key) {
    char text[32];
    return json_get_str(line, key, text, sizeof text) != nullptr ? std::strtoull(text, nullptr, 0) : 0;
}

uint32_t hex_arg(const char* line, const char* key, uint32_t fallback) {
    char text[32];
    return json_get_str(line, key, text, sizeof text) != nullptr ? hex_to_u32(text) : fallback;
}

}  // namespace

void debug_text_put(char* buffer, size_t size, size_t* position, const char* format, ...) {
    if (*position >= size) return;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer + *position, size - *position, format, args);
    va_end(args);
    if (n > 0) *position += size_t(n) < size - *position ? size_t(n) : size - *position - 1;
}

extern "C" void append_word_array(char* buffer, size_t size, size_t* position, const uint32_t* words, uint32_t count) {
    debug_text_put(buffer, size, position, "[");
    for (uint32_t i = 0; i < count && *position + 16 < size; ++i)
        debug_text_put(buffer, size, position, "%s\"0x%08X\"", i > 0 ? "," : "", words[i]);
    debug_text_put(buffer, size, position, "]");
}

void emit_card_txn_json(std::string* text, const SioCardTxnRecord* txn, bool live) {
    const SioCardTxnRecord& t = *txn;
    debug_text_append(text,
        "{\"txn_seq\":%u,\"slot\":%u,\"cmd\":\"0x%02X\",\"sector\":\"0x%04X\",\"bytes\":%u,\"acks\":%u,\"start_byte_seq\":%u,"
        "\"end_byte_seq\":%u,\"start_func\":\"0x%08X\",\"end_func\":\"0x%08X\",\"end_reason\":\"%s\",\"terminal_state\":%u,"
        "\"live\":%s,\"tx\":[",
        t.number, t.port, t.command, t.sector, t.bytes, t.probe_acks, t.seq_open, t.seq_last, t.function_open,
        t.function_close, end_reason(t.close_reason), t.close_state, live ? "true" : "false");
    const int n = t.bytes < 256 ? t.bytes : 256;
    byte_list(text, t.sent, n);
    *text += "],\"rx\":[";
    byte_list(text, t.returned, n);
    *text += "]}";
}

extern "C" void fn_dump_parse(const char* line, uint64_t* seq_lo, uint64_t* seq_hi, uint32_t* addr_lo, uint32_t* addr_hi,
                              int32_t* count) {
    *seq_lo = unsigned_arg(line, "seq_lo");
    *seq_hi = unsigned_arg(line, "seq_hi");
    *addr_lo = hex_arg(line, "addr_lo", 0);
    *addr_hi = hex_arg(line, "addr_hi", 0xFFFFFFFFu);
    const int32_t n = int32_t(json_get_int(line, "count", 256));
    *count = n < 2 ? 1 : n > 2048 ? 2048 : n;
}
