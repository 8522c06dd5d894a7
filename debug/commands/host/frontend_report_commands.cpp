// Commands that print the front end's reports: "latency", "game_options", "stack_profile",
// "overlay_status" and "display_timing".
#include <cstdio>
#include <memory>
#include <new>

#include "debug/server/command_handlers.h"
#include "debug/commands/host/frontend_reports.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "state/rewind/rewind_status.h"

namespace {

DebugFrontendReports s_reports{};

// A zeroed text buffer of `size` bytes, or null.
std::unique_ptr<char[]> text_buffer(size_t size) { return std::unique_ptr<char[]>(new (std::nothrow) char[size]()); }

}  // namespace

void debug_set_frontend_reports(const DebugFrontendReports* reports) {
    s_reports = reports != nullptr ? *reports : DebugFrontendReports{};
}

void handle_latency(int32_t id, const char* line) {
    if (s_reports.latency_summary == nullptr || s_reports.latency_dump == nullptr) return send_error(id, "not available");
    const int window = int(json_get_int(line, "window", 240));
    const bool raw = json_get_int(line, "raw", 0) != 0;
    const int count = int(json_get_int(line, "count", 120));
    char summary[2048] = "";
    s_reports.latency_summary(summary, sizeof summary, window);
    if (!raw) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s}", id, summary);
        return;
    }
    constexpr size_t kFramesSize = 16384;
    const std::unique_ptr<char[]> frames = text_buffer(kFramesSize);
    if (!frames) return send_error(id, "oom");
    s_reports.latency_dump(frames.get(), kFramesSize, count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"summary\":%s,\"frames\":%s}", id, summary, frames.get());
}

void handle_game_options(int32_t id, const char*) {
    if (s_reports.game_options == nullptr) return send_error(id, "not available");
    char text[3072] = "";
    s_reports.game_options(text, int(sizeof text));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"go\":%s}", id, text);
}

void handle_stack_profile(int32_t id, const char*) {
    if (s_reports.stack_profile == nullptr) return send_error(id, "not available");
    constexpr size_t kSize = 24576;
    const std::unique_ptr<char[]> text = text_buffer(kSize);
    if (!text) return send_error(id, "oom");
    s_reports.stack_profile(text.get(), kSize);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"sp\":%s}", id, text.get());
}

void handle_overlay_status(int32_t id, const char*) {
    int open = 0;
    int slot = 0;
    int unavailable = 0;
    if (s_reports.savestate_menu_state != nullptr) s_reports.savestate_menu_state(&open, &slot, &unavailable);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"save_menu_open\":%s,\"save_slot\":%d,\"save_unavailable\":%s,\"rewind_open\":%s,"
        "\"rewind_blocked\":%s}",
        id, open != 0 ? "true" : "false", slot, unavailable != 0 ? "true" : "false",
        psx_rewind_is_open() ? "true" : "false", psx_rewind_title_blocked() ? "true" : "false");
}

void handle_display_timing(int32_t id, const char*) {
    if (s_reports.display_timing == nullptr) return send_error(id, "not available");
    char text[4096] = "";
    if (s_reports.display_timing(text, int(sizeof text)) < 0) return send_error(id, "too long");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, text);
}
