// Cross-call probe commands: its report, its thresholds and its watch list.
#include <cstdio>

#include "debug/server/command_handlers.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "runtime/memory/dirty_ram_xprobe.h"

namespace {

// Drops each line break of the report with the indentation after it, so the report fits the one
// reply line (its strings hold no line breaks).
void join_lines(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in != '\n') {
            *out++ = *in;
            continue;
        }
        while (in[1] == ' ') ++in;
    }
    *out = '\0';
}

}  // namespace

void handle_xprobe(int32_t id, const char*) {
    static char report[56000];
    report[0] = '\0';
    dirty_ram_xprobe_json(report, sizeof report);
    join_lines(report);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"xprobe\":%s}", id, report);
}

void handle_xprobe_arm(int32_t id, const char* line) {
    const int frame_trip = int(json_get_int(line, "frame_trip", 0));
    const int stk_kb = int(json_get_int(line, "stk_kb", 0));
    const int warmup = int(json_get_int(line, "warmup", 0));
    dirty_ram_xprobe_arm(frame_trip, stk_kb, warmup);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"frame_trip\":%d,\"stk_kb\":%d,\"warmup\":%d}", id, frame_trip, stk_kb,
                          warmup);
}

void handle_xprobe_watch(int32_t id, const char* line) {
    char targets[512];
    if (json_get_str(line, "targets", targets, sizeof targets) != nullptr) dirty_ram_xprobe_watch_set(targets);
    const int count = dirty_ram_xprobe_watch_count();
    char list[1024];
    int n = 0;
    for (int i = 0; i < count && n < 744; ++i) {
        uint32_t address = 0;
        dirty_ram_xprobe_watch_get(i, &address);
        n += std::snprintf(list + n, sizeof list - size_t(n), "%s\"0x%08X\"", i ? "," : "", address);
    }
    list[n] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"count\":%d,\"watching\":[%s]%s}", id, count, list,
                          count == 0 ? ",\"note\":\"no targets watched - the xprobe watched dump will be empty regardless "
                                       "of what the game calls; pass targets=0x... to watch\""
                                     : "");
}
