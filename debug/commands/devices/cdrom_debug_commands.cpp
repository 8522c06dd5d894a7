// CD-ROM commands: the controller's state, the last delivered sector, and its trace, command and
// sector rings (newest first for the histories, oldest first for the trace).
#include <cstdarg>
#include <cstdio>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/cdrom/cdrom_debug.h"

namespace {

void append_hex(std::string* text, const uint8_t* bytes, size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        text->push_back(kDigits[bytes[i] >> 4]);
        text->push_back(kDigits[bytes[i] & 15]);
    }
}

void append_byte_list(std::string* text, const uint8_t* bytes, size_t count) {
    text->push_back('[');
    for (size_t i = 0; i < count; ++i) debug_text_append(text, "%s\"0x%02X\"", i ? "," : "", bytes[i]);
    text->push_back(']');
}

int64_t bounded(int64_t value, int64_t lo, int64_t hi) { return value < lo ? lo : value > hi ? hi : value; }

bool outside(int64_t frame, int64_t lo, int64_t hi) { return (lo >= 0 && frame < lo) || (hi >= 0 && frame > hi); }

const char* trace_kind(uint8_t letter) {
    switch (letter) {
    case 'A': return "xa_audio";
    case 'C': return "cmd";
    case 'D': return "dma";
    case 'F': return "fire_irq";
    case 'I': return "set_irq";
    case 'N': return "init";
    case 'O': return "overwrite";
    case 'P': return "int1_lost";
    case 'R': return "read";
    case 'S': return "sector";
    case 'W': return "write";
    case 'X': return "xa_unsupported";
    case 'a': return "xa_skip";
    case 'd': return "cdda_sector";
    case 'f': return "irq_masked";
    case 's': return "sector_skip";
    default: return "unknown";
    }
}

const char* command_kind(uint8_t letter) {
    return letter == 'C' ? "exec" : letter == 'Q' ? "queued" : "unknown";
}

uint64_t oldest_of(uint64_t total, uint64_t capacity) { return total > capacity ? total - capacity : 0; }

}  // namespace

void handle_cdrom_state(int32_t id, const char*) {
    CdromDebugSnapshot s{};
    cdrom_debug_snapshot(&s);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"seq\":%llu,\"has_disc\":%d,\"index\":\"0x%02X\",\"stat\":\"0x%02X\","
        "\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\","
        "\"param_count\":%d,\"response_read\":%d,\"response_count\":%d,\"sector_available\":%d,"
        "\"sector_read_pos\":%d,\"sector_size\":%d,\"reading\":%d,\"read_msf\":[%d,%d,%d],\"read_cmd\":\"0x%02X\","
        "\"read_delay\":%d,\"read_hold_cycles\":%llu,\"read_hold_events\":%llu,\"int1_pended\":%llu,"
        "\"int1_lost\":%llu,\"int1_pending_now\":%u,\"accel_consumer_waits\":%llu,"
        "\"accel_consumer_wait_cycles\":%llu,\"ring_starved\":%llu,\"ring_dropped\":%llu,\"filter_file\":%u,"
        "\"filter_channel\":%u,\"muted\":%u,\"seek_msf\":[%u,%u,%u],\"pending\":{\"cmd\":\"0x%02X\",\"active\":%d,"
        "\"delay\":%d,\"phase\":%d},\"last_sector\":{\"lba\":%d,\"size\":%d,\"frame\":%d,\"mode\":\"0x%02X\","
        "\"have_raw\":%u},\"i_stat\":\"0x%08X\"}",
        id, (unsigned long long)s.trace_total, s.disc_present, s.index, s.status, s.request, s.irq_enable,
        s.irq_flags, s.mode, s.param_count, s.resp_pos, s.resp_len, s.fifo_not_empty, s.fifo_position,
        s.fifo_length, s.reading, s.head_minute, s.head_second, s.head_frame, s.read_cmd, s.read_delay,
        (unsigned long long)s.stall_cycles, (unsigned long long)s.held, (unsigned long long)s.held,
        (unsigned long long)s.lost, s.held_ready, (unsigned long long)s.consumer_stalls,
        (unsigned long long)s.stall_cycles, (unsigned long long)s.empty_fifo_reads,
        (unsigned long long)s.ring_overruns, s.filter_file, s.filter_channel, s.muted, s.setloc_minute,
        s.setloc_second, s.setloc_frame, s.pending_cmd, s.pending_active, s.pending_due_in, s.pending_aux,
        s.delivered_lba, s.last_len, s.last_frame, s.last_mode, s.last_kind, uint32_t(s.istat));
}

void handle_cdrom_sector_dump(int32_t id, const char* line) {
    int64_t offset = json_get_int(line, "offset", 0);
    if (offset < 0) offset = 0;
    const int64_t len = bounded(json_get_int(line, "len", 128), 1, 2340);
    uint8_t bytes[2340];
    CdromLastSectorInfo info{};
    int copied = cdrom_debug_copy_last_sector(int(offset > 0x7FFFFFFF ? 0x7FFFFFFF : offset), int(len), bytes, &info);
    if (copied < 0) copied = 0;
    std::string text;
    debug_text_append(&text,
           "{\"id\":%d,\"ok\":true,\"current\":{\"available\":%d,\"read_pos\":%d,\"size\":%d},\"last\":{\"lba\":%d,"
           "\"size\":%d,\"frame\":%d,\"mode\":\"0x%02X\",\"have_raw\":%u},\"offset\":%lld,\"len\":%d,\"hex\":\"",
           id, info.fifo_not_empty, info.fifo_position, info.fifo_length, info.delivered_lba, info.last_len,
           info.last_frame, info.last_mode, info.last_kind, (long long)offset, copied);
    append_hex(&text, bytes, size_t(copied));
    text += "\"}";
    debug_server_send_line(text.c_str());
}

void handle_cdrom_sector_history(int32_t id, const char* line) {
    const int64_t count = bounded(json_get_int(line, "count", 64), 1, CDROM_SECTOR_HISTORY_CAPACITY);
    char lba_text[32];
    const bool by_lba = json_get_str(line, "lba", lba_text, sizeof lba_text) != nullptr;
    const int32_t lba = by_lba ? int32_t(hex_to_u32(lba_text)) : 0;
    const CdromSectorRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_sector_history(&ring);
    const uint64_t oldest = oldest_of(total, CDROM_SECTOR_HISTORY_CAPACITY);
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
           (unsigned long long)oldest);
    int64_t emitted = 0;
    for (uint64_t seq = total; seq > oldest && ring != nullptr && emitted < count; --seq) {
        const CdromSectorRecord& e = ring[(seq - 1) % CDROM_SECTOR_HISTORY_CAPACITY];
        if (e.sequence != seq - 1 || (by_lba && e.lba != lba)) continue;
        const size_t bytes_len = e.captured < sizeof e.bytes ? e.captured : sizeof e.bytes;
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"lba\":%d,\"size\":%d,\"frame\":%d,\"mode\":\"0x%02X\",\"have_raw\":%u,"
               "\"raw_mode\":\"0x%02X\",\"xa_file\":%u,\"xa_channel\":%u,\"xa_submode\":\"0x%02X\","
               "\"xa_coding\":\"0x%02X\",\"data_delivered\":%u,\"xa_audio_delivered\":%u,\"skip_reason\":%u,"
               "\"bytes_len\":%zu,\"hex\":\"",
               emitted ? "," : "", (unsigned long long)e.sequence, e.lba, e.length, e.frame, e.mode, e.stored,
               e.header_mode, e.file, e.channel, e.submode, e.coding, e.decoded, e.consumed, e.last_kind, bytes_len);
        append_hex(&text, e.bytes, bytes_len);
        text += "\"}";
        ++emitted;
    }
    debug_text_append(&text, "],\"emitted\":%lld}", (long long)emitted);
    debug_server_send_line(text.c_str());
}

void handle_cdrom_sector_history_clear(int32_t id, const char*) {
    cdrom_debug_clear_sector_history();
    send_ok(id);
}

void handle_cdrom_command_history(int32_t id, const char* line) {
    const int64_t count = bounded(json_get_int(line, "count", 128), 1, CDROM_COMMAND_HISTORY_CAPACITY);
    const int64_t frame_lo = json_get_int(line, "frame_lo", -1);
    const int64_t frame_hi = json_get_int(line, "frame_hi", -1);
    const CdromCommandRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_command_history(&ring);
    const uint64_t oldest = oldest_of(total, CDROM_COMMAND_HISTORY_CAPACITY);
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
           (unsigned long long)oldest);
    int64_t emitted = 0;
    for (uint64_t seq = total; seq > oldest && ring != nullptr && emitted < count; --seq) {
        const CdromCommandRecord& e = ring[(seq - 1) % CDROM_COMMAND_HISTORY_CAPACITY];
        if (e.sequence != seq - 1 || outside(e.frame, frame_lo, frame_hi)) continue;
        debug_text_append(&text, "%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":\"%s\",\"cmd\":\"0x%02X\",\"param_count\":%u,"
                      "\"params\":",
               emitted ? "," : "", (unsigned long long)e.sequence, (unsigned long long)e.cycle, e.frame,
               command_kind(e.kind), e.cmd, e.param_count);
        append_byte_list(&text, e.params, e.param_count < 16 ? e.param_count : 16);
        debug_text_append(&text,
               ",\"stat\":\"0x%02X\",\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\","
               "\"mode\":\"0x%02X\",\"seek_msf\":[%u,%u,%u],\"read_msf\":[%u,%u,%u],\"read_cmd\":\"0x%02X\","
               "\"reading\":%u,\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"queued_cmd\":\"0x%02X\",\"queued\":%u,"
               "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"response\":",
               e.status, e.request, e.irq_enable, e.irq_flags, e.mode, e.setloc[0], e.setloc[1], e.setloc[2],
               e.head[0], e.head[1], e.head[2], e.read_cmd, e.reading, e.pending_cmd, e.pending_scheduled,
               e.queued_cmd, e.busy, e.function, e.store_pc, e.istat);
        append_byte_list(&text, e.resp, e.resp_len < 16 ? e.resp_len : 16);
        text += "}";
        ++emitted;
    }
    debug_text_append(&text, "],\"emitted\":%lld}", (long long)emitted);
    debug_server_send_line(text.c_str());
}

void handle_cdrom_command_history_clear(int32_t id, const char*) {
    cdrom_debug_clear_command_history();
    send_ok(id);
}

void handle_cdrom_trace_dump(int32_t id, const char* line) {
    const int64_t count = bounded(json_get_int(line, "count", 256), 1, CDROM_TRACE_CAPACITY);
    const int64_t frame_lo = json_get_int(line, "frame_lo", -1);
    const int64_t frame_hi = json_get_int(line, "frame_hi", -1);
    const CdromTraceRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_trace(&ring);
    const uint64_t oldest = oldest_of(total, CDROM_TRACE_CAPACITY);
    const uint64_t window = total > uint64_t(count) ? total - uint64_t(count) : 0;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"oldest\":%llu,\"entries\":[", id, (unsigned long long)total,
           (unsigned long long)oldest);
    int64_t emitted = 0;
    for (uint64_t seq = window > oldest ? window : oldest; seq < total && ring != nullptr; ++seq) {
        const CdromTraceRecord& e = ring[seq % CDROM_TRACE_CAPACITY];
        if (e.sequence != seq || outside(e.frame, frame_lo, frame_hi)) continue;
        debug_text_append(&text,
               "%s{\"seq\":%llu,\"kind\":\"%s\",\"addr\":\"0x%08X\",\"val\":\"0x%08X\",\"w\":%u,\"func\":\"0x%08X\","
               "\"pc\":\"0x%08X\",\"frame\":%u,\"i_stat\":\"0x%08X\",\"index\":%u,\"stat\":\"0x%02X\","
               "\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\","
               "\"param\":%u,\"resp_read\":%u,\"resp_count\":%u,\"sector_avail\":%u,\"sector_pos\":%d,"
               "\"sector_size\":%d,\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"pending_delay\":%d,\"reading\":%u,"
               "\"read_cmd\":\"0x%02X\",\"read_delay\":%d}",
               emitted ? "," : "", (unsigned long long)e.sequence, trace_kind(e.kind), uint32_t(e.a), uint32_t(e.value),
               e.extra, e.function, e.store_pc, e.frame, e.istat, e.index, e.status, e.request, e.irq_enable,
               e.irq_flags, e.mode, e.param_count, e.resp_pos, e.resp_len, e.fifo_not_empty, e.fifo_position,
               e.fifo_length, e.pending_cmd, e.pending_active, e.pending_in, e.reading, e.read_cmd, e.read_delay);
        ++emitted;
    }
    debug_text_append(&text, "],\"emitted\":%lld}", (long long)emitted);
    debug_server_send_line(text.c_str());
}

void handle_cdrom_trace_clear(int32_t id, const char*) {
    cdrom_debug_clear_trace();
    send_ok(id);
}
