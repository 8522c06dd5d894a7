// Host-side commands: the host pause, injected host input, the window, debug keys, plugin
// counters and text commands, the resident packs and the netplay status.
#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "debug/server/command_handlers.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/host_services.h"
#include "debug/server/json_text.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/input/debug_input_push.h"
#include "devices/input/host_pause.h"
#include "state/netplay.h"
#include "mods/runtime/mod_counters.h"
#include "mods/runtime/resident_packs/resident_packs.h"

namespace {

constexpr int kCounterMax = 128;
constexpr size_t kModReplyLimit = 2046;
constexpr size_t kMenuHostBytes = 768;
constexpr size_t kDebugKeyStateBytes = 256;

DebugHostServices s_services{};

// Counter names without control characters, quotes and backslashes, at most 93 characters.
std::string clean_name(const char* name) {
    std::string out;
    for (const char* p = name; p != nullptr && *p != '\0' && out.size() < 93; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || c == '"' || c == '\\') continue;
        out += char(c);
    }
    return out;
}

// The command's reply: quote and backslash escaped, newlines as \n, other control characters
// left out, stopping before the text would reach 2,046 characters.
std::string escape_mod_reply(const char* reply) {
    std::string out;
    for (const char* p = reply; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        std::string piece;
        if (c == '"' || c == '\\') {
            piece = {'\\', char(c)};
        } else if (c == '\n') {
            piece = "\\n";
        } else if (c < 32) {
            continue;
        } else {
            piece = char(c);
        }
        if (out.size() + piece.size() >= kModReplyLimit) break;
        out += piece;
    }
    return out;
}

// A press and then, only when it was queued, a release; or the one event "down" asks for.
template <typename Push>
bool push_press(const char* line, Push push) {
    const int64_t down = json_get_int(line, "down", -1);
    if (down >= 0) return push(down != 0 ? 1 : 0) != 0;
    return push(1) != 0 && push(0) != 0;
}

// The injection commands answer without an error text.
void send_pushed(int32_t id, bool ok) { debug_server_send_fmt("{\"id\":%d,\"ok\":%s}", id, ok ? "true" : "false"); }

}  // namespace

void debug_set_host_services(const DebugHostServices* services) {
    s_services = services != nullptr ? *services : DebugHostServices{};
}

void handle_host_pause(int32_t id, const char* line) {
    const int64_t on = json_get_int(line, "on", -1);
    bool ok = true;
    if (on == 1) {
        ok = psx_host_pause_push("debug") != 0;
    } else if (on == 0) {
        psx_host_pause_pop();
    }
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"depth\":%d}", id, ok ? "true" : "false", psx_host_pause_depth());
}

void handle_host_key(int32_t id, const char* line) {
    char name[64] = "";
    json_get_str(line, "name", name, sizeof name);
    const uint16_t modifiers = uint16_t(json_get_int(line, "mod", 0));
    send_pushed(id, push_press(line, [&](int down) { return psx_debug_push_host_key(name, down, modifiers); }));
}

void handle_host_button(int32_t id, const char* line) {
    char name[64] = "";
    json_get_str(line, "name", name, sizeof name);
    send_pushed(id, push_press(line, [&](int down) { return psx_debug_push_host_button(name, down); }));
}

void handle_host_mouse(int32_t id, const char* line) {
    // Window coordinates beyond what SDL carries are clamped, so the conversion to int stays defined.
    const auto coordinate = [line](const char* key) {
        return float(std::clamp<int64_t>(json_get_int(line, key, 0), -32768, 32767));
    };
    const int wheel = int(std::clamp<int64_t>(json_get_int(line, "wheel", 0), INT32_MIN, INT32_MAX));
    send_pushed(id, psx_debug_push_host_mouse(wheel, coordinate("x"), coordinate("y")) != 0);
}

void handle_window_size(int32_t id, const char* line) {
    const int64_t w = json_get_int(line, "w", -1);
    const int64_t h = json_get_int(line, "h", -1);
    const bool in_range = w >= 64 && w <= 16384 && h >= 64 && h <= 16384;
    if (!in_range || s_services.window_size == nullptr || s_services.window_size(int(w), int(h)) == 0)
        return send_error(id, "need a window and 64<=w,h<=16384");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"w\":%d,\"h\":%d}", id, int(w), int(h));
}

// The report's members follow "ok":true; a report that did not fit is left out.
void handle_menu_host(int32_t id, const char*) {
    char fragment[kMenuHostBytes] = "";
    const int length = s_services.menu_host_json != nullptr ? s_services.menu_host_json(fragment, sizeof fragment) : 0;
    if (length <= 0 || size_t(length) >= sizeof fragment) return send_ok(id);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s}", id, fragment);
}

// Keys 0..9 are debug keys '0'..'9', and 110..112 are 'b', 'c' and 'd'; any other toggles nothing.
// The state text goes out with quotes and backslashes (and control characters, which would break the
// reply line) as apostrophes.
void handle_debug_key(int32_t id, const char* line) {
    const int64_t key = json_get_int(line, "key", -1);
    char name = 0;
    if (key >= 0 && key <= 9) name = char('0' + key);
    if (key >= 110 && key <= 112) name = char('b' + (key - 110));
    char state[kDebugKeyStateBytes] = "";
    const bool ok =
        name != 0 && s_services.toggle_key != nullptr && s_services.toggle_key(name, state, sizeof state) != 0;
    state[sizeof state - 1] = '\0';
    for (char& c : state)
        if (c == '"' || c == '\\' || (c != '\0' && static_cast<unsigned char>(c) < 32)) c = '\'';
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"state\":\"%s\"}", id, ok ? "true" : "false", state);
}

void handle_mod_counters(int32_t id, const char*) {
    const char* names[kCounterMax] = {};
    uint64_t counts[kCounterMax] = {};
    uint64_t last_frames[kCounterMax] = {};
    uint64_t overflow = 0;
    int n = psx_mod_counters_snapshot(names, counts, last_frames, kCounterMax, &overflow);
    n = n < 0 ? 0 : (n > kCounterMax ? kCounterMax : n);
    std::string text = debug_reply_head(id);
    debug_text_append(&text, ",\"frame\":%llu,\"counters\":[", static_cast<unsigned long long>(debug_server_frame_count()));
    for (int i = 0; i < n; ++i) {
        debug_text_append(&text, "%s{\"name\":\"%s\",\"count\":%llu,\"last_frame\":%llu}", i > 0 ? "," : "",
                          clean_name(names[i]).c_str(), static_cast<unsigned long long>(counts[i]),
                          static_cast<unsigned long long>(last_frames[i]));
    }
    debug_text_append(&text, "],\"overflow\":%llu}", static_cast<unsigned long long>(overflow));
    debug_server_send_line(text.c_str());
}

void handle_mod_cmd(int32_t id, const char* line) {
    char name[64];
    if (json_get_str(line, "name", name, sizeof name) == nullptr) return send_error(id, "name required");
    char args[1024] = "";
    json_get_str(line, "args", args, sizeof args);
    char reply[1024] = "";
    const int result = psx_mod_run_command(name, args, reply, sizeof reply);
    if (result == -1) return send_error(id, "unknown mod command");
    reply[sizeof reply - 1] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"result\":%d,\"reply\":\"%s\"}", id, result,
                          escape_mod_reply(reply).c_str());
}

// The session as the netplay layer describes it (without a netplay library: off, and zeros).
void handle_netplay_status(int32_t id, const char*) {
    char architecture[32] = "";
    uint32_t max_players = 0, players = 0;
    psx_netplay_diag_snapshot(architecture, sizeof architecture, &max_players, &players);
    char stall[64] = "";
    uint32_t tick = 0;
    int32_t remote_lead = 0;
    psx_netplay_admit_wait_info(stall, sizeof stall, &tick, &remote_lead);
    uint32_t desync_tick = 0;
    uint64_t local_hash = 0, remote_hash = 0;
    const int desync = psx_netplay_input_desync(&desync_tick, &local_hash, &remote_hash);
    char line[768];
    std::snprintf(line, sizeof line,
                  "{\"id\":%d,\"ok\":true,\"active\":%d,\"host\":%d,\"rollback\":%d,\"architecture\":\"%s\","
                  "\"max_players\":%u,\"players\":%u,\"tick\":%u,\"resolved_through\":%d,\"stall\":\"%s\","
                  "\"remote_lead\":%d,\"desync\":%d,\"desync_tick\":%u,\"local_hash\":%llu,\"remote_hash\":%llu}",
                  id, psx_netplay_active(), psx_netplay_is_host(), psx_netplay_rollback_mode(),
                  debug_json_escaped(architecture).c_str(), max_players, players, tick, psx_netplay_resolved_through(),
                  debug_json_escaped(stall).c_str(), remote_lead, desync, desync_tick,
                  static_cast<unsigned long long>(local_hash), static_cast<unsigned long long>(remote_hash));
    debug_server_send_fmt("%s", line);
}

// The writer's text in the first of `sizes` that holds it; false when none does or memory runs out.
template <typename Write>
static bool resident_text(Write write, std::initializer_list<size_t> sizes, std::string& out) {
    for (const size_t size : sizes) {
        try {
            std::vector<char> buffer(size);
            if (write(buffer.data(), size) == 0) continue;
            out = buffer.data();
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return false;
}

void handle_resident_status(int32_t id, const char*) {
    std::string packs;
    if (!resident_text([](char* buffer, size_t size) { return psx_resident_status_json(buffer, size); },
                       {4u << 10, 16u << 10, 64u << 10, 256u << 10, 1u << 20, 4u << 20}, packs))
        return send_error(id, "resident status too large");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"packs\":%s}", id, packs.c_str());
}

void handle_resident_events(int32_t id, const char* line) {
    const int64_t count = json_get_int(line, "count", 4096);
    if (count <= 0) return send_error(id, "count must be positive");
    const int64_t lo = json_get_int(line, "frame_lo", 0);
    const int64_t hi = json_get_int(line, "frame_hi", -1);
    const uint64_t frame_lo = lo < 0 ? 0 : uint64_t(lo);
    const uint64_t frame_hi = hi < 0 ? ~uint64_t(0) : uint64_t(hi);
    const uint32_t most = count > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(count);
    std::string events;
    if (!resident_text(
            [&](char* buffer, size_t size) { return psx_resident_events_json(buffer, size, frame_lo, frame_hi, most); },
            {64u << 10, 256u << 10, 1u << 20, 4u << 20, 16u << 20}, events))
        return send_error(id, "resident events too large");
    // The events object's members follow "ok":true in the reply.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,%s", id, events.c_str() + 1);
}
