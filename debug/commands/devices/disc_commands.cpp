// Disc-side commands: the CD-ROM DMA log, the disc-tray log, disc changes and re-inserts, the
// instant read rate, read bursts, timing statistics and load transitions, and the card-manager
// trace, which this system does not keep.
#include <cstdint>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/server/json_text.h"
#include "debug/server/machine_hooks.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/cdrom/cdrom.h"
#include "devices/cdrom/cdrom_debug.h"
#include "runtime/dma/dma.h"

namespace {

// Tray-event origins of the debug commands.
constexpr int kOriginDebugSelect = 3;
constexpr int kOriginDebugReinsert = 4;
// The roster list ends where the closing members still fit the 32 KiB reply text.
constexpr size_t kDiscListEnd = 32704;

}  // namespace

void handle_cd_read_log(int32_t id, const char* line) {
    const int64_t tail = json_get_int(line, "tail", 256);
    const int64_t lba_lo = json_get_int(line, "lba_lo", -1);
    const uint32_t lba_hi = uint32_t(json_get_int(line, "lba_hi", -1));
    const int64_t max_entries = json_get_int(line, "max_entries", 65536);
    const uint32_t total = cd_dma_log_get_total();
    int64_t count = total < 65536 ? total : 65536;
    if (tail >= 0 && tail < count) count = tail;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%d,\"entries\":[", id, total, int(count));
    int64_t listed = 0;
    for (uint32_t seq = total - uint32_t(count); seq < total; ++seq) {
        uint32_t lba = 0;
        uint32_t dest = 0;
        uint32_t size = 0;
        cd_dma_log_get_entry(seq, &lba, &dest, &size);
        if (int32_t(lba) < 0) continue;
        if (listed >= max_entries) break;
        if (int32_t(lba) < lba_lo || lba > lba_hi) continue;
        debug_text_append(&text, "%s{\"lba\":%d,\"dest\":\"0x%08X\",\"size\":%u}", listed ? "," : "", int32_t(lba), dest, size);
        ++listed;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_cd_overwrite(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"overwrites\":%u,\"first\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u},"
                          "\"last\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u}}",
                          id, g_cd_overwrite_count, unsigned(g_cd_overwrite_first_prev), unsigned(g_cd_overwrite_first_new),
                          g_cd_overwrite_first_frame, unsigned(g_cd_overwrite_last_prev), unsigned(g_cd_overwrite_last_new),
                          g_cd_overwrite_last_frame);
}

void handle_cdrom_instant_rate(int32_t id, const char* line) {
    const int64_t n = json_get_int(line, "n", 0);
    if (n > 0 && n <= INT32_MAX) cdrom_set_instant_rate(int(n));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"instant_max_per_frame\":%d}", id, cdrom_get_instant_rate());
}

void handle_cdrom_bursts(int32_t id, const char* line) {
    int64_t count = json_get_int(line, "count", 32);
    count = count < 1 ? 1 : count > 128 ? 128 : count;
    CdromBurstRecord bursts[128];
    const int n = cdrom_get_bursts(bursts, int(count));
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%u,\"instant_max_per_frame\":%d,\"bursts\":[", id,
                      uint32_t(cdrom_get_burst_total()), cdrom_get_instant_rate());
    for (int i = 0; i < n; ++i) {
        const CdromBurstRecord& b = bursts[i];
        debug_text_append(
            &text, "%s{\"start_frame\":%u,\"end_frame\":%u,\"frames\":%u,\"ms\":%llu,\"sectors\":%u,\"rate\":%u,\"divisor\":%u}",
            i ? "," : "", uint32_t(b.first_frame), uint32_t(b.last_frame), uint32_t(b.last_frame - b.first_frame + 1),
            (unsigned long long)(b.last_ms - b.first_ms), uint32_t(b.sectors), uint32_t(b.rate), uint32_t(b.speed));
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_cdrom_timing(int32_t id, const char* line) {
    if (json_get_int(line, "reset", 0) == 1) cdrom_timing_reset();
    char stats[2048] = "";
    cdrom_timing_stats_json(stats, sizeof stats);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, stats);
}

// "count", "newest" and "before" select nothing: no card-manager trace is kept.
void handle_card_mgr_trace(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[]}", id);
}

void handle_card_mgr_clear(int32_t id, const char*) { send_ok(id); }

void handle_disc_select(int32_t id, const char* line) {
    const int count = cdrom_disc_roster_count();
    if (count < 1) return send_error(id, "no multi-disc roster registered");
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.disc_tray_cycle == nullptr) return send_error(id, "not available");
    const int64_t n = json_get_int(line, "n", 0);
    bool ok = true;
    if (n != 0) ok = hooks.disc_tray_cycle(n < INT32_MIN || n > INT32_MAX ? -1 : int(n), kOriginDebugSelect) == 0;
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":%s,\"count\":%d,\"selected\":%d,\"discs\":[", id, ok ? "true" : "false", count,
                      cdrom_disc_selected());
    for (int disc = 1; disc <= count; ++disc) {
        const char* path = cdrom_disc_roster_path(disc);
        const std::string quoted = "\"" + debug_json_escaped(path != nullptr ? path : "", 2047) + "\"";
        if (text.size() + 1 + quoted.size() > kDiscListEnd) break;
        if (disc > 1) text += ",";
        text += quoted;
    }
    debug_text_append(&text, "],\"has_disc\":%s,\"sectors\":%u,\"tracks\":%d}", cdrom_has_disc() ? "true" : "false",
                      cdrom_mounted_sector_count(), cdrom_mounted_track_count());
    debug_server_send_line(text.c_str());
}

void handle_cd_reinsert(int32_t id, const char*) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.disc_tray_cycle == nullptr) return send_error(id, "not available");
    const bool ok = hooks.disc_tray_cycle(0, kOriginDebugReinsert) == 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"has_disc\":%s}", id, ok ? "true" : "false", cdrom_has_disc() ? "true" : "false");
}

void handle_load_transitions(int32_t id, const char* line) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.load_transition_total == nullptr || hooks.load_transition_get == nullptr) return send_error(id, "not available");
    int64_t count = json_get_int(line, "count", 128);
    count = count < 1 ? 1 : count > 512 ? 512 : count;
    const uint64_t total = hooks.load_transition_total();
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"edges\":[", id, (unsigned long long)total);
    const uint64_t first = total - (total < uint64_t(count) ? total : uint64_t(count));
    bool listed = false;
    for (uint64_t seq = first; seq < total; ++seq) {
        DebugLoadTransition r{};
        if (hooks.load_transition_get(seq, &r) == 0) continue;
        debug_text_append(&text, "%s{\"seq\":%llu,\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,\"turbo\":%u,\"load_run\":%u}",
                          listed ? "," : "", (unsigned long long)seq, r.frame, r.host_ms, r.read, r.load, r.turbo, r.load_run);
        listed = true;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_disc_tray_log(int32_t id, const char*) {
    const DebugMachineHooks& hooks = debug_machine_hooks();
    if (hooks.disc_tray_log == nullptr || hooks.disc_tray_origin_name == nullptr || hooks.disc_tray_result_name == nullptr) {
        return send_error(id, "not available");
    }
    DebugTrayEvent ring[DEBUG_TRAY_EVENTS];
    const uint64_t total = hooks.disc_tray_log(ring);
    std::string text;
    debug_text_append(&text, "{\"id\":%d,\"ok\":true,\"total\":%llu,\"events\":[", id, (unsigned long long)total);
    const uint64_t first = total > DEBUG_TRAY_EVENTS ? total - DEBUG_TRAY_EVENTS : 0;
    for (uint64_t seq = first; seq < total; ++seq) {
        const DebugTrayEvent& e = ring[seq % DEBUG_TRAY_EVENTS];
        debug_text_append(&text,
                          "%s{\"seq\":%llu,\"cycle\":%llu,\"origin\":\"%s\",\"requested\":%d,\"from\":%d,\"to\":%d,\"result\":\"%s\","
                          "\"rewind_dropped\":%d}",
                          seq == first ? "" : ",", (unsigned long long)e.seq, (unsigned long long)e.cycle,
                          hooks.disc_tray_origin_name(e.origin), e.requested, e.from, e.to, hooks.disc_tray_result_name(e.result),
                          e.rewind_dropped);
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}
