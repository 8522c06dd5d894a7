// Probe commands: the cycle watch between dispatch targets, the PC-probe table, and the probe
// trace, which nothing records until the probe tracer is built.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "debug/server/command_handlers.h"
#include "debug/commands/machine/probes.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"

namespace {

int64_t clamped(int64_t value, int64_t lo, int64_t hi) { return value < lo ? lo : value > hi ? hi : value; }

bool read_pc(const char* line, const char* key, uint32_t* value) {
    char text[64];
    if (json_get_str(line, key, text, sizeof text) == nullptr) return false;
    *value = hex_to_u32(text);
    return true;
}

}  // namespace

void handle_cyc_watch(int32_t id, const char* line) {
    uint32_t anchor = 0;
    uint32_t end = 0;
    if (!read_pc(line, "pc", &anchor)) return send_error(id, "cyc_watch requires pc");
    read_pc(line, "end", &end);
    debug_cycle_watch_arm(anchor, end, uint32_t(clamped(json_get_int(line, "n", 16), 1, 1024)));
    const DebugCycleWatchView w = debug_cycle_watch_view();
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\",\"end_phys\":\"0x%08X\","
        "\"region\":%d,\"max_hits\":%u}",
        id, w.anchor, w.anchor_phys, w.end, w.end_phys, w.end_phys != 0 ? 1 : 0, w.limit);
}

void handle_cyc_watch_dump(int32_t id, const char*) {
    const DebugCycleWatchView w = debug_cycle_watch_view();
    char head[320];
    std::snprintf(head, sizeof head,
                  "{\"id\":%d,\"ok\":true,\"anchor\":\"0x%08X\",\"anchor_phys\":\"0x%08X\",\"end\":\"0x%08X\","
                  "\"end_phys\":\"0x%08X\",\"region\":%d,\"armed\":%d,\"max_hits\":%u,\"hits\":%u,\"entries\":[",
                  id, w.anchor, w.anchor_phys, w.end, w.end_phys, w.end_phys != 0 ? 1 : 0, w.armed ? 1 : 0, w.limit,
                  w.hits);
    std::string text = head;
    uint32_t index = 0;
    uint32_t pc = 0;
    uint64_t cycles = 0;
    for (uint32_t n = 0; debug_cycle_watch_hit(n, &index, &pc, &cycles); ++n) {
        char entry[96];
        std::snprintf(entry, sizeof entry, "%s{\"hit_index\":%u,\"pc\":\"0x%08X\",\"cycles\":%llu}", n ? "," : "", index, pc,
                      (unsigned long long)cycles);
        text += entry;
    }
    text += "]}";
    debug_server_send_line(text.c_str());
}

void handle_cyc_watch_clear(int32_t id, const char*) {
    debug_cycle_watch_clear();
    send_ok(id);
}

// The preset PC lists are title data that no title configuration supplies: a preset adds no PC.
void handle_pc_probe_arm(int32_t id, const char* line) {
    debug_pc_probe_clear(uint32_t(clamped(json_get_int(line, "n", 32), 1, 64)));
    char text[512];
    char* end = nullptr;
    long preset = 0;
    if (json_get_str(line, "kw_intro", text, sizeof text) != nullptr) {
        const long value = std::strtol(text, &end, 0);
        if (end != text) preset = value;
    }
    if (json_get_str(line, "pcs", text, sizeof text) != nullptr) pc_probe_parse_list(text);
    if (!debug_pc_probe_arm()) return send_error(id, "pc_probe_arm needs pcs=... and/or kw_intro=1..5");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":1,\"n_pcs\":%u,\"sample_max\":%u,\"kw_intro\":%ld}", id,
                          debug_pc_probe_count(), debug_pc_probe_sample_max(), preset);
}

// Nothing records probe hits, so every slot's counters and samples are 0.
void handle_pc_probe_dump(int32_t id, const char*) {
    char head[160];
    std::snprintf(head, sizeof head, "{\"id\":%d,\"ok\":true,\"armed\":%d,\"n_pcs\":%u,\"sample_max\":%u,\"samples_n\":0,\"slots\":[",
                  id, debug_pc_probe_armed() ? 1 : 0, debug_pc_probe_count(), debug_pc_probe_sample_max());
    std::string text = head;
    for (uint32_t slot = 0; slot < debug_pc_probe_count(); ++slot) {
        char entry[400];
        std::snprintf(entry, sizeof entry,
                      "%s{\"pc\":\"0x%08X\",\"count\":0,\"t0_zero\":0,\"t0_nonzero\":0,\"last_t0\":\"0x00000000\","
                      "\"last_fp\":\"0x00000000\",\"last_v0\":\"0x00000000\",\"last_mode\":\"0x00000000\","
                      "\"last_depth\":\"0x00000000\",\"last_ot_base\":\"0x00000000\",\"last_ot_index\":\"0x00000000\","
                      "\"last_frame\":0}",
                      slot ? "," : "", debug_pc_probe_pc(slot));
        text += entry;
    }
    text += "],\"samples\":[]}";
    debug_server_send_line(text.c_str());
}

void handle_pc_probe_clear(int32_t id, const char*) {
    debug_pc_probe_clear(debug_pc_probe_sample_max());
    send_ok(id);
}

void handle_probe_trace(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"entries\":[]}", id);
}

void handle_probe_clear(int32_t id, const char*) { send_ok(id); }
