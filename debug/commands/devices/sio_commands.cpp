// Serial-port commands: registers and card counters, the TX audit, pacing, the byte trace, the SIO
// interrupt ring and the interrupt-mask trace; six traces nothing records until the serial-port
// tracers are built.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/sio/sio.h"
#include "devices/sio/sio_diag.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/mmio.h"

namespace {

// n = count raised to 1, cut to the total and to the capacity.
uint32_t window_size(int64_t count, uint64_t total, uint32_t capacity) {
    if (count < 1) count = 1;
    if (uint64_t(count) > total) count = int64_t(total);
    return uint32_t(count > int64_t(capacity) ? capacity : count);
}

void trace_entry(std::string* text, const SioTraceRecord& r, bool first) {
    debug_text_append(text,
           "%s{\"seq\":%u,\"tx\":\"0x%02X\",\"rx\":\"0x%02X\",\"mc_pre\":%u,\"mc_post\":%u,\"dev_pre\":%u,\"dev_post\":%u,"
           "\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"abort\":%u,\"irq_cd\":%u,\"in_exc\":%u,\"ctr\":%u,\"sr\":\"0x%08X\","
           "\"slot0\":%u,\"slot1\":%u}",
           first ? "" : ",", r.seq, r.tx, r.rx, r.card_state_before, r.card_state_after, r.device_before, r.device_after,
           r.ctrl, r.function, r.aborted_card, r.legacy_count, r.in_exception, r.title_byte, r.sr, r.slot1_state,
           r.slot2_state);
}

void irq_entry(std::string* text, const SioIrqRecord& r, bool first) {
    const char* source = r.ack_kind == 1 ? "card" : r.ack_kind == 2 ? "pad" : "unknown";
    debug_text_append(text,
           "%s{\"seq\":%u,\"src\":\"%s\",\"slot\":%u,\"delay\":%u,\"byte_seq\":%u,\"mc_state\":%u,\"active_device\":%u,"
           "\"ctrl\":\"0x%04X\",\"func\":\"0x%08X\",\"counter_7514\":%u,\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\"}",
           first ? "" : ",", r.irq_count_before, source, r.ack_port, r.ack_delay, r.seq, r.card_state, r.device,
           r.ctrl & 0xFFFFu, r.function, r.title_byte, r.istat_before, r.istat_after);
}

// The required sequence argument; -1 when missing or negative.
int64_t required(const char* line, const char* key) {
    const int64_t value = json_get_int(line, key, -1);
    return value < 0 ? -1 : value;
}

}  // namespace

void handle_sio_state(int32_t id, const char*) {
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
           ",\"sio_stat\":\"0x%04X\",\"sio_ctrl\":\"0x%04X\",\"sio_rx\":\"0x%02X\",\"pad_buttons\":\"0x%04X\",\"mc_probes\":%u,"
           "\"mc_acks\":%u,\"mc_cmds\":%u,\"mc_reads\":%u,\"mc_read_done\":%u,\"mc_last_caller\":\"0x%08X\",",
           sio_peek_stat(), sio_peek_ctrl(), sio_peek_rx_data(), sio_get_pad_buttons(), sio_get_mc_probe_count(),
           sio_get_mc_ack_count(), sio_get_mc_cmd_count(), sio_get_mc_read_count(), sio_get_mc_read_done(),
           sio_get_mc_last_caller());
    debug_text_append(&text,
           "\"mc_aborts\":%u,\"mc_abort_state\":%u,\"mc_abort_ctrl\":\"0x%04X\",\"mc_max_state\":%u,\"tx_writes\":%u,"
           "\"tx_gated\":%u,\"last_ctrl_on_tx\":\"0x%04X\"}",
           sio_get_mc_abort_count(), sio_get_mc_abort_state(), sio_get_mc_abort_ctrl() & 0xFFFFu, sio_get_mc_max_state(),
           sio_get_tx_writes(), sio_get_tx_gated(), sio_get_last_ctrl_on_tx() & 0xFFFFu);
    debug_server_send_line(text.c_str());
}

void handle_sio_arm_audit(int32_t id, const char*) {
    int32_t audit[21] = {};
    sio_get_card_arm_audit(audit);
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"countdown_after_last_card\":%u,\"by_device\":{", sio_get_card_arm_countdown_after());
    static const char* const kDevices[3] = {"card", "pad", "none"};
    for (int d = 0; d < 3; ++d) {
        const int32_t* a = audit + d * 7;
        debug_text_append(&text,
               "%s\"%s\":{\"tx_total\":%d,\"armed\":%d,\"no_ack\":%d,\"no_ackirqen\":%d,\"ctrl_last\":\"0x%04X\","
               "\"stat_pre_last\":\"0x%04X\",\"stat_post_last\":\"0x%04X\"}",
               d ? "," : "", kDevices[d], a[0], a[1], a[2], a[3], a[4] & 0xFFFF, a[5] & 0xFFFF, a[6] & 0xFFFF);
    }
    text += "}}";
    debug_server_send_line(text.c_str());
}

void handle_sio_burst_stats(int32_t id, const char*) {
    uint64_t stats[10] = {};
    sio_get_burst_stats(stats, sizeof stats);
    const char* reason = stats[9] == 1 ? "idle" : stats[9] == 2 ? "mode_clear" : stats[9] == 3 ? "capped" : "n/a";
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
           ",\"calls\":%llu,\"iters_total\":%llu,\"iter_max\":%llu,\"break_idle\":%llu,\"break_mode_clear\":%llu,"
           "\"break_capped\":%llu,\"fires_in_burst\":%llu,\"last_iters\":%llu,\"last_break_reason\":\"%s\"}",
           (unsigned long long)stats[0], (unsigned long long)stats[1], (unsigned long long)stats[2],
           (unsigned long long)stats[3], (unsigned long long)stats[4], (unsigned long long)stats[5],
           (unsigned long long)stats[6], (unsigned long long)stats[7], reason);
    debug_server_send_line(text.c_str());
}

void handle_pace_state(int32_t id, const char*) {
    int64_t p[16] = {};
    sio_get_pace_state(p);
    const char* owner = p[7] == 0 ? "none" : p[7] == 1 ? "card" : p[7] == 2 ? "pad" : "unknown";
    std::string text = debug_reply_head(id);
    debug_text_append(&text,
           ",\"sio_model\":\"%s\",\"sio_quantum_cycles\":%lld,\"timing_active\":%d,\"shift_active\":%lld,"
           "\"shift_remaining\":%lld,\"tx_buffered\":%lld,\"ack_active\":%lld,\"ack_remaining\":%lld,\"bus_owner\":\"%s\","
           "\"bus_byte_index\":%lld,",
           p[0] != 0 ? "cycle_paced" : "access_legacy", (long long)p[1], p[0] != 0 ? 1 : 0, (long long)p[2],
           (long long)p[3], (long long)p[4], (long long)p[5], (long long)p[6], owner, (long long)p[8]);
    debug_text_append(&text,
           "\"tx_writes_buffered\":%lld,\"tx_writes_dropped_busy\":%lld,\"tx_writes_dropped_cross_device\":%lld,"
           "\"tx_buffer_promoted\":%lld,\"tx_buffer_promoted_during_card\":%lld,\"pad_byte_processed_in_card_data\":%lld,"
           "\"cross_device_pad_during_card\":%lld}",
           (long long)p[9], (long long)p[10], (long long)p[11], (long long)p[12], (long long)p[13], (long long)p[14],
           (long long)p[15]);
    debug_server_send_line(text.c_str());
}

void handle_sio_trace(int32_t id, const char* line) {
    const SioTraceRecord* ring = nullptr;
    uint32_t next = 0;
    const uint32_t total = sio_get_trace(&ring, &next);
    const uint32_t n = window_size(json_get_int(line, "count", 64), total, SIO_TRACE_CAPACITY);
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%u,\"count\":%u,\"entries\":[", total, n);
    for (uint32_t k = 0; k < n; ++k) trace_entry(&text, ring[(next + SIO_TRACE_CAPACITY - n + k) % SIO_TRACE_CAPACITY], k == 0);
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_sio_trace_window(int32_t id, const char* line) {
    const int64_t seq = required(line, "seq");
    if (seq < 0) return send_error(id, "missing seq");
    int64_t before = json_get_int(line, "before", 8);
    const int64_t after = json_get_int(line, "after", 16);
    const SioTraceRecord* ring = nullptr;
    const uint32_t total = sio_get_trace(&ring, nullptr);
    const int64_t oldest = total > SIO_TRACE_CAPACITY ? int64_t(total) - SIO_TRACE_CAPACITY : 0;
    if (before < 0) before = 0;
    int64_t last = seq + (after < 0 ? 0 : after);
    if (last > int64_t(total) - 1) last = int64_t(total) - 1;
    int64_t first = seq < before ? 0 : seq - before;
    if (first < oldest) first = oldest;
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%u,\"oldest\":%lld,\"seq\":%lld,\"entries\":[", total, (long long)oldest, (long long)seq);
    int emitted = 0;
    for (int64_t s = first; total != 0 && s <= last; ++s) {
        const SioTraceRecord& r = ring[uint64_t(s) % SIO_TRACE_CAPACITY];
        if (r.seq != uint32_t(s)) continue;
        trace_entry(&text, r, emitted++ == 0);
    }
    debug_text_append(&text, "],\"emitted\":%d}", emitted);
    debug_server_send_line(text.c_str());
}

void handle_sio_irq_dump(int32_t id, const char* line) {
    const int64_t source = json_get_int(line, "src", -1);
    const SioIrqRecord* ring = nullptr;
    uint32_t next = 0;
    const uint32_t total = sio_get_irq_ring(&ring, &next);
    const uint32_t n = window_size(json_get_int(line, "count", 64), total, SIO_IRQ_CAPACITY);
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%u,\"shown\":%u,\"src_filter\":%lld,\"entries\":[", total, n, (long long)source);
    int emitted = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const SioIrqRecord& r = ring[(next + SIO_IRQ_CAPACITY - n + k) % SIO_IRQ_CAPACITY];
        if (source >= 0 && r.ack_kind != source) continue;
        irq_entry(&text, r, emitted++ == 0);
    }
    debug_text_append(&text, "],\"emitted\":%d}", emitted);
    debug_server_send_line(text.c_str());
}

void handle_sio_irq_window(int32_t id, const char* line) {
    const int64_t byte_seq = required(line, "byte_seq");
    if (byte_seq < 0) return send_error(id, "missing byte_seq");
    int64_t before = json_get_int(line, "before", 8);
    const int64_t after = json_get_int(line, "after", 16);
    const int64_t source = json_get_int(line, "src", -1);
    const SioIrqRecord* ring = nullptr;
    const uint32_t total = sio_get_irq_ring(&ring, nullptr);
    const uint32_t available = total < uint32_t(SIO_IRQ_CAPACITY) ? total : uint32_t(SIO_IRQ_CAPACITY);
    if (before < 0) before = 0;
    const int64_t high = byte_seq + (after < 0 ? 0 : after);
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"total\":%u,\"available\":%u,\"byte_seq\":%lld,\"src_filter\":%lld,\"entries\":[", total, available,
           (long long)byte_seq, (long long)source);
    int emitted = 0;
    for (uint32_t j = 0; j < available; ++j) {
        const SioIrqRecord& r = ring[(total - available + j) % SIO_IRQ_CAPACITY];
        if (before < byte_seq && int64_t(r.seq) < byte_seq - before) continue;
        if (int64_t(r.seq) > high || (source >= 0 && r.ack_kind != source)) continue;
        irq_entry(&text, r, emitted++ == 0);
    }
    debug_text_append(&text, "],\"emitted\":%d}", emitted);
    debug_server_send_line(text.c_str());
}

void handle_imask_trace(int32_t id, const char* line) {
    const bool only_cleared = json_get_int(line, "only_b7c", 0) != 0;
    int next = 0;
    int total = 0;
    const PsxImaskTraceEntry* ring = memory_get_imask_trace(&next, &total);
    const uint32_t n = total == 0 ? 0 : window_size(json_get_int(line, "count", 64), uint64_t(total), PSX_IMASK_TRACE_CAPACITY);
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"bit7_sets\":%u,\"bit7_clears\":%u,\"total\":%d,\"count\":%u,\"entries\":[",
           memory_get_imask_bit7_set_count(), memory_get_imask_bit7_clear_count(), total, n);
    bool first = true;
    for (uint32_t k = 0; k < n; ++k) {
        const PsxImaskTraceEntry& r = ring[(uint32_t(next) + PSX_IMASK_TRACE_CAPACITY - n + k) % PSX_IMASK_TRACE_CAPACITY];
        if (only_cleared && !r.bit7_clear) continue;
        debug_text_append(&text, "%s{\"old\":\"0x%03X\",\"new\":\"0x%03X\",\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"w\":%u,\"b7s\":%u,\"b7c\":%u,\"exc\":%u}",
               first ? "" : ",", r.old_mask, r.new_mask, r.function, r.store_pc, r.width, r.bit7_set, r.bit7_clear,
               r.in_exception);
        first = false;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

// "sio_pc_trace", "sio_ctrl_reg_trace" and "chain_trace".
void handle_sio_pc_trace(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

// "sio_pc_window" and "sio_ctrl_reg_window".
void handle_sio_pc_window(int32_t id, const char* line) {
    const int64_t byte_seq = required(line, "byte_seq");
    if (byte_seq < 0) return send_error(id, "missing byte_seq");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"byte_seq\":%lld,\"entries\":[],\"emitted\":0}", id,
                          (long long)byte_seq);
}

void handle_sio_ctrl_reg_clear(int32_t id, const char*) { send_ok(id); }
