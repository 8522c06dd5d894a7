// SPU and MDEC commands: sound RAM, the SPU event ring, the MDEC's registers and its event trace,
// which nothing records until the MDEC tracer is built.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "debug/command_handlers.h"
#include "debug/json_text.h"
#include "debug/reply_buffer.h"
#include "debug/request_fields.h"
#include "devices/mdec/mdec.h"
#include "devices/spu/spu_debug.h"

namespace {

constexpr uint32_t kSoundRamBytes = 0x80000;

int64_t clamped(int64_t value, int64_t lo, int64_t hi) { return value < lo ? lo : value > hi ? hi : value; }

// Failures of the SPU commands use "err".
void send_spu_error(int32_t id, const char* text) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, text);
}

const char* event_kind(uint8_t kind) {
    static const char* const kKinds[] = {"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
    return kind <= 5 ? kKinds[kind] : "?";
}

}  // namespace

void handle_spu_ram(int32_t id, const char* line) {
    const int64_t address = json_get_int(line, "addr", 0);
    const uint32_t len = uint32_t(clamped(json_get_int(line, "len", 16), 1, 4096));
    uint8_t bytes[4096];
    const uint32_t copied =
        address >= 0 && address < int64_t(kSoundRamBytes) ? spu_ram_peek(uint32_t(address), bytes, len) : 0;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"", id, uint32_t(address), copied);
    for (uint32_t i = 0; i < copied; ++i) debug_text_append(&text, "%02X", bytes[i]);
    text += "\"}";
    debug_server_send_line(text.c_str());
}

void handle_spu_events(int32_t id, const char* line) {
    const uint32_t count = uint32_t(clamped(json_get_int(line, "count", 256), 1, 4096));
    std::unique_ptr<SpuEvent[]> events(new (std::nothrow) SpuEvent[count]);
    if (!events) return send_spu_error(id, "alloc");
    const uint32_t n = spu_event_get(events.get(), count);
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id,
           (unsigned long long)spu_event_total(), n);
    for (uint32_t i = 0; i < n; ++i) {
        const SpuEvent& e = events[i];
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%u,\"pitch\":\"0x%04X\",\"addr\":\"0x%05X\",\"adsr_lo\":\"0x%04X\","
               "\"adsr_hi\":\"0x%04X\",\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
               i ? "," : "", (unsigned long long)e.seq, e.frame, event_kind(e.kind), e.v, e.pitch, e.addr, e.adsr_lo,
               e.adsr_hi, e.vol_l, e.vol_r);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_spu_events_reset(int32_t id, const char*) {
    spu_event_reset();
    send_ok(id);
}

void handle_mdec_state(int32_t id, const char*) {
    MdecDebugState s{};
    mdec_debug_get_state(&s);
    const MdecProgress& p = s.progress;
    std::string text;
    debug_text_append(&text,
           "{\"id\":%d,\"ok\":true,\"command\":\"0x%08X\",\"expected_halfwords\":%u,\"input_count\":%u,\"output_size\":%u,"
           "\"output_pos\":%u,\"output_depth\":%u,\"output_signed\":%u,\"output_bit15\":%u,\"busy\":%u,\"input_full\":%u,",
           id, s.command, s.expected_halfwords, s.input_count, s.output_size, s.output_pos, s.output_depth,
           s.output_signed, s.output_bit15, s.busy, s.input_full);
    debug_text_append(&text,
           "\"enable_dma_in\":%u,\"enable_dma_out\":%u,\"last_status\":\"0x%08X\",\"decode_macroblocks\":%u,"
           "\"decode_blocks\":%u,\"decode_stop_reason\":%u,\"decode_input_pos\":%u,\"decode_input_end\":%u,",
           s.enable_dma_in, s.enable_dma_out, p.last_status, p.decode_macroblocks, p.decode_blocks, p.decode_stop_reason,
           p.decode_input_pos, p.decode_input_end);
    debug_text_append(&text, "\"dma_in_words\":%u,\"dma_out_words\":%u,\"dma_read_underflows\":%u,\"trace_total\":%llu}",
           p.dma_in_words, p.dma_out_words, p.dma_read_underflows, (unsigned long long)mdec_debug_get_event_total());
    debug_server_send_line(text.c_str());
}

// The MDEC records no events: the window is reported and the list stays empty.
void handle_mdec_trace(int32_t id, const char* line) {
    const uint64_t total = mdec_debug_get_event_total();
    const uint64_t oldest = total > 4096 ? total - 4096 : 0;
    char text[32];
    uint64_t seq_lo = total > 256 ? total - 256 : 0;
    uint64_t seq_hi = total;
    if (json_get_str(line, "seq_lo", text, sizeof text) != nullptr) seq_lo = std::strtoull(text, nullptr, 0);
    if (json_get_str(line, "seq_hi", text, sizeof text) != nullptr) seq_hi = std::strtoull(text, nullptr, 0);
    if (seq_lo < oldest) seq_lo = oldest;
    if (seq_hi > total) seq_hi = total;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,\"entries\":[],\"emitted\":0}", id,
        (unsigned long long)total, (unsigned long long)oldest, (unsigned long long)seq_lo, (unsigned long long)seq_hi);
}

void handle_mdec_trace_clear(int32_t id, const char*) {
    mdec_debug_clear();
    send_ok(id);
}
