// Pad overrides, the scripted input route and turbo: the commands and the per-poll accessors.
#include "debug/commands/host/pad_overrides.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug/server/command_handlers.h"
#include "debug/commands/traces/frame_fingerprints.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/commands/host/preloaded_route.h"
#include "debug/server/reply_buffer.h"
#include "debug/server/request_fields.h"
#include "devices/sio/sio.h"
#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kRouteSteps = 4096;

struct ExtraPort {
    int32_t active, word, frames;
};

struct PadOverrideState {
    int32_t port1_word = -1;
    int32_t port1_frames = 0;
    int32_t pad_type = -1;
    std::atomic<int32_t> connected[2] = {-1, -1};
    int32_t axes_valid = 0;
    uint8_t axes[4] = {0x80, 0x80, 0x80, 0x80};
    int32_t triggers_valid = 0;
    int32_t triggers[2] = {0, 0};
    int32_t port2_word = -1;
    int32_t port2_frames = 0;
    ExtraPort extra[8] = {};
    uint8_t host_active = 0;
    uint16_t host_buttons = 0xFFFF;
    uint8_t host_axes[4] = {0x80, 0x80, 0x80, 0x80};
    uint8_t host_lt = 0, host_rt = 0;
};

struct RouteStep {
    int32_t frames, buttons;
};

struct InputRouteState {
    RouteStep steps[kRouteSteps];
    uint32_t count = 0;
    int32_t active = 0;
    uint32_t port = 1;
    uint32_t position = 0;
    uint32_t remaining = 0;
    uint64_t start_frame = 0;
    int32_t waiting_for_load = 0;
};

PadOverrideState s_pad;
InputRouteState s_input_route;
int32_t s_turbo_enabled = 0;

void clear_port1() {
    s_pad.port1_word = -1;
    s_pad.port1_frames = 0;
    s_pad.axes_valid = 0;
    s_pad.connected[0].store(-1);
    std::memset(s_pad.axes, 0x80, sizeof s_pad.axes);
    s_pad.pad_type = -1;
    s_pad.host_active = 0;
    s_pad.host_buttons = 0xFFFF;
    std::memset(s_pad.host_axes, 0x80, sizeof s_pad.host_axes);
    s_pad.host_lt = s_pad.host_rt = 0;
}

void clear_port2() {
    s_pad.connected[1].store(-1);
    s_pad.port2_word = -1;
    s_pad.port2_frames = 0;
}

void stop_route() {
    s_input_route.active = 0;
    s_input_route.waiting_for_load = 0;
    s_input_route.position = 0;
    s_input_route.remaining = 0;
}

uint8_t axis_byte(int64_t value, uint8_t negative) {
    if (value < 0) return negative;
    return value >= 255 ? 255 : uint8_t(value);
}

// The word of a route bound to `port` at this poll, counting its step down; -1 when none plays.
int route_poll(uint32_t port) {
    InputRouteState& r = s_input_route;
    if (!r.active || r.port != port || r.waiting_for_load) return -1;
    if (r.start_frame != 0 && debug_server_frame_count() < r.start_frame) return -1;
    if (r.position >= r.count) {
        r.active = 0;
        return -1;
    }
    const int word = r.steps[r.position].buttons & 0xFFFF;
    if (r.remaining > 0) --r.remaining;
    if (r.remaining == 0) {
        ++r.position;
        if (r.position >= r.count) {
            r.active = 0;
        } else {
            r.remaining = uint32_t(r.steps[r.position].frames);
        }
    }
    return word;
}

// A held word (frames 0) or one counted down by polls: released on the poll that reaches 0.
int counted_poll(int32_t* word, int32_t* frames) {
    if (*word < 0) return -1;
    const int seen = *word;
    if (*frames > 0 && --*frames == 0) *word = -1;
    return seen;
}

// The shared steps of set_input and press after their buttons are known; false after an error.
bool check_common(int32_t id, const char* line, int64_t* connected, int64_t* port) {
    *connected = json_get_int(line, "connected", -1);
    if (*connected < -1 || *connected > 1) {
        send_error(id, "connected must be -1 (automatic), 0, or 1");
        return false;
    }
    *port = json_get_int(line, "port", 1);
    if (*port < 1 || *port > 8) {
        send_error(id, "port must be 1..8");
        return false;
    }
    return true;
}

void store_word(int64_t port, int64_t connected, int64_t pad_type, uint32_t buttons, int32_t frames) {
    if (port == 2) {
        s_pad.connected[1].store(int32_t(connected));
        s_pad.port2_word = int32_t(buttons & 0xFFFF);
        s_pad.port2_frames = frames;
    } else if (port >= 3) {
        s_pad.extra[port - 1] = ExtraPort{1, int32_t(buttons & 0xFFFF), frames};
    } else {
        s_pad.pad_type = int32_t(pad_type);
        s_pad.connected[0].store(int32_t(connected));
        s_pad.port1_word = int32_t(buttons);
        s_pad.port1_frames = frames;
    }
}

void store_axes(const char* line) {
    const int64_t axes[4] = {json_get_int(line, "lx", -1), json_get_int(line, "ly", -1), json_get_int(line, "rx", -1),
                             json_get_int(line, "ry", -1)};
    s_pad.axes_valid = (axes[0] >= 0 || axes[1] >= 0 || axes[2] >= 0 || axes[3] >= 0) ? 1 : 0;
    for (int i = 0; i < 4; ++i) s_pad.axes[i] = axis_byte(axes[i], 0x80);
}

}  // namespace

extern "C" int debug_server_get_input_override(void) {
    if (debug_preloaded_route_observing()) return debug_preloaded_route_port1();
    const int routed = route_poll(1);
    if (routed >= 0) return routed;
    return counted_poll(&s_pad.port1_word, &s_pad.port1_frames);
}

extern "C" int debug_server_get_input_override_port2(void) {
    if (debug_preloaded_route_observing()) return debug_preloaded_route_port2();
    const int routed = route_poll(2);
    if (routed >= 0) return routed;
    return counted_poll(&s_pad.port2_word, &s_pad.port2_frames);
}

extern "C" int debug_server_get_input_override_extra(int index) {
    if (index < 2 || index > 7 || !s_pad.extra[index].active) return -1;
    ExtraPort& e = s_pad.extra[index];
    const int word = e.word;
    if (e.frames > 0 && --e.frames == 0) e.active = 0;
    return word;
}

extern "C" int debug_server_get_axis_override(uint32_t* packed) {
    if (!s_pad.axes_valid) return 0;
    if (packed) *packed = uint32_t(s_pad.axes[0]) | uint32_t(s_pad.axes[1]) << 8 | uint32_t(s_pad.axes[2]) << 16 | uint32_t(s_pad.axes[3]) << 24;
    return 1;
}

extern "C" int debug_server_get_host_pad(uint16_t* buttons, uint32_t* sticks, uint8_t* lt, uint8_t* rt) {
    if (!s_pad.host_active) return 0;
    if (buttons) *buttons = s_pad.host_buttons;
    if (sticks) {
        *sticks = uint32_t(s_pad.host_axes[0]) | uint32_t(s_pad.host_axes[1]) << 8 | uint32_t(s_pad.host_axes[2]) << 16 |
                  uint32_t(s_pad.host_axes[3]) << 24;
    }
    if (lt) *lt = s_pad.host_lt;
    if (rt) *rt = s_pad.host_rt;
    return 1;
}

extern "C" int debug_server_get_trigger_override(int32_t* lt, int32_t* rt) {
    if (!s_pad.triggers_valid) return 0;
    if (lt) *lt = s_pad.triggers[0];
    if (rt) *rt = s_pad.triggers[1];
    return 1;
}

extern "C" int debug_server_get_pad_type_override(void) { return s_pad.pad_type; }

extern "C" int debug_server_get_pad_connected_override(int port) {
    return port == 0 || port == 1 ? s_pad.connected[port].load() : -1;
}

extern "C" int debug_server_input_override_active(void) {
    const bool routed = s_input_route.active && s_input_route.port == 1;
    return s_pad.port1_word >= 0 || s_pad.axes_valid || s_pad.host_active || routed ? 1 : 0;
}

extern "C" void debug_server_note_savestate_loaded(void) {
    debug_fingerprint_note_load();
    InputRouteState& r = s_input_route;
    if (!r.active || r.count == 0 || !r.waiting_for_load) return;
    r.waiting_for_load = 0;
    r.position = 0;
    r.remaining = uint32_t(r.steps[0].frames);
    r.start_frame = 0;
}

extern "C" int debug_server_turbo_enabled(void) { return s_turbo_enabled; }

void debug_pad_overrides_apply_env(void) {
    const char* value = env_switch_text("PSX_DEBUG_INITIAL_PAD_TYPE");
    if (value == nullptr) return;
    char* end = nullptr;
    errno = 0;
    const long type = std::strtol(value, &end, 0);
    if (errno != 0 || end == value || *end != '\0' || type < 0 || type > 2) {
        std::fprintf(stderr, "psxzorv: invalid PSX_DEBUG_INITIAL_PAD_TYPE='%s' (expected 0, 1, or 2)\n", value);
        return;
    }
    s_pad.port1_word = 0xFFFF;
    s_pad.port1_frames = 0;
    s_pad.axes_valid = 1;
    std::memset(s_pad.axes, 0x80, sizeof s_pad.axes);
    s_pad.pad_type = int32_t(type);
    std::printf("psxzorv: debug cold-boot pad type=%ld\n", type);
    std::fflush(stdout);
}

void debug_pad_overrides_reset(void) {
    clear_port1();
    clear_port2();
    for (ExtraPort& e : s_pad.extra) e = ExtraPort{0, 0, 0};
    s_pad.triggers_valid = 0;
    s_pad.triggers[0] = s_pad.triggers[1] = 0;
    s_input_route.count = 0;
    s_input_route.port = 1;
    s_input_route.start_frame = 0;
    stop_route();
    s_turbo_enabled = 0;
}

void handle_set_input(int32_t id, const char* line) {
    const int64_t pad_type = json_get_int(line, "pad_type", -1);
    int64_t connected, port;
    if (!check_common(id, line, &connected, &port)) return;
    char layer[16];
    char buttons_text[32];
    const bool have_buttons = json_get_str(line, "buttons", buttons_text, sizeof buttons_text) != nullptr;
    if (json_get_str(line, "layer", layer, sizeof layer) != nullptr && std::strcmp(layer, "host") == 0) {
        if (port != 1) return send_error(id, "host input layer supports port 1 only");
        s_pad.host_buttons = have_buttons ? uint16_t(hex_to_u32(buttons_text)) : 0xFFFF;
        const char* axis_keys[4] = {"lx", "ly", "rx", "ry"};
        for (int i = 0; i < 4; ++i) s_pad.host_axes[i] = axis_byte(json_get_int(line, axis_keys[i], -1), 0x80);
        s_pad.host_lt = axis_byte(json_get_int(line, "lt", -1), 0);
        s_pad.host_rt = axis_byte(json_get_int(line, "rt", -1), 0);
        s_pad.host_active = 1;
        return send_ok(id);
    }
    if (!have_buttons) return send_error(id, "missing buttons");
    if (pad_type < -1 || pad_type > 2) return send_error(id, "pad_type must be -1 (automatic), 0, 1, or 2");
    store_word(port, connected, pad_type, hex_to_u32(buttons_text), 0);
    if (port == 1) {
        store_axes(line);
        const int64_t lt = json_get_int(line, "lt", -1);
        const int64_t rt = json_get_int(line, "rt", -1);
        s_pad.triggers_valid = (lt >= 0 || rt >= 0) ? 1 : 0;
        s_pad.triggers[0] = lt < 0 ? 0 : (lt > 255 ? 255 : int32_t(lt));
        s_pad.triggers[1] = rt < 0 ? 0 : (rt > 255 ? 255 : int32_t(rt));
    }
    send_ok(id);
}

void handle_press(int32_t id, const char* line) {
    const int64_t buttons = json_get_int(line, "buttons", -1);
    const int64_t frames = json_get_int(line, "frames", 2);
    const int64_t pad_type = json_get_int(line, "pad_type", -1);
    int64_t connected, port;
    if (!check_common(id, line, &connected, &port)) return;
    if (buttons < 0) return send_error(id, "missing buttons");
    if (pad_type < -1 || pad_type > 2) return send_error(id, "pad_type must be -1 (automatic), 0, 1, or 2");
    store_word(port, connected, pad_type, uint32_t(buttons), int32_t(frames));
    if (port == 1) store_axes(line);
    send_ok(id);
}

void handle_pad_status(int32_t id, const char*) {
    char slots[2][320];
    for (int port = 0; port < 2; ++port) {
        uint8_t sticks[4];
        uint8_t negcon[3];
        sio_get_pad_sticks(port, sticks);
        sio_get_pad_negcon(port, negcon);
        const int analog = sio_get_pad_analog(port);
        std::snprintf(slots[port], sizeof slots[port],
                      "{\"buttons\":\"0x%04X\",\"connected\":%s,\"analog\":%s,\"type\":%d,\"sticks\":[%u,%u,%u,%u],"
                      "\"negcon\":[%u,%u,%u],\"mode_locked\":%s}",
                      sio_get_pad_buttons_slot(port), sio_get_pad_connected(port) ? "true" : "false",
                      analog ? "true" : "false", analog, sticks[0], sticks[1], sticks[2], sticks[3], negcon[0], negcon[1],
                      negcon[2], sio_get_pad_mode_locked(port) ? "true" : "false");
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"pad\":\"0x%04X\",\"slot0\":%s,\"slot1\":%s,\"override\":%d,\"override_frames\":%d,"
        "\"override_pad_type\":%d,\"override_p2\":%d,\"override_p2_frames\":%d,\"override_axes\":[%u,%u,%u,%u],"
        "\"override_axes_valid\":%s,\"host_layer\":%s,\"host_buttons\":\"0x%04X\",\"host_axes\":[%u,%u,%u,%u],"
        "\"host_lt\":%u,\"host_rt\":%u}",
        id, sio_get_pad_buttons_slot(0), slots[0], slots[1], s_pad.port1_word, s_pad.port1_frames, s_pad.pad_type,
        s_pad.port2_word, s_pad.port2_frames, s_pad.axes[0], s_pad.axes[1], s_pad.axes[2], s_pad.axes[3],
        s_pad.axes_valid ? "true" : "false", s_pad.host_active ? "true" : "false", s_pad.host_buttons, s_pad.host_axes[0],
        s_pad.host_axes[1], s_pad.host_axes[2], s_pad.host_axes[3], s_pad.host_lt, s_pad.host_rt);
}

void handle_clear_input(int32_t id, const char* line) {
    const int64_t port = json_get_int(line, "port", 0);
    if (port < 0 || port > 8) return send_error(id, "port must be 0..8");
    if (port == 0) {
        for (ExtraPort& e : s_pad.extra) e.active = e.frames = 0;
        stop_route();
        clear_port2();
        clear_port1();
    } else if (port <= 2) {
        if (s_input_route.port == uint32_t(port)) stop_route();
        if (port == 1) clear_port1(); else clear_port2();
    } else {
        s_pad.extra[port - 1].active = 0;
        s_pad.extra[port - 1].frames = 0;
    }
    send_ok(id);
}

void handle_input_route_clear(int32_t id, const char*) {
    stop_route();
    s_input_route.count = 0;
    send_ok(id);
}

void handle_input_route_append(int32_t id, const char* line) {
    const int64_t frames = json_get_int(line, "frames", -1);
    const int64_t buttons = json_get_int(line, "buttons", -1);
    if (s_input_route.active) return send_error(id, "input route is active");
    if (frames <= 0) return send_error(id, "frames must be positive");
    if (buttons < 0 || buttons > 0xFFFF) return send_error(id, "buttons must be a 16-bit pad word");
    if (s_input_route.count >= kRouteSteps) return send_error(id, "input route is full");
    s_input_route.steps[s_input_route.count++] = RouteStep{int32_t(frames), int32_t(buttons)};
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u}", id, s_input_route.count);
}

void handle_input_route_start(int32_t id, const char* line) {
    InputRouteState& r = s_input_route;
    if (r.count == 0) return send_error(id, "input route is empty");
    const int64_t port = json_get_int(line, "port", 1);
    if (port != 1 && port != 2) return send_error(id, "port must be 1 or 2");
    const int64_t at_frame = json_get_int(line, "at_frame", 0);
    const int64_t after_load = json_get_int(line, "after_load", 0);
    if ((after_load != 0 && after_load != 1) || (after_load == 1 && at_frame > 0)) {
        return send_error(id, "after_load must be 0 or 1 and cannot combine with at_frame");
    }
    r.port = uint32_t(port);
    if (port == 2) {
        s_pad.port2_word = -1;
        s_pad.port2_frames = 0;
    } else {
        s_pad.port1_word = -1;
        s_pad.port1_frames = 0;
        s_pad.axes_valid = 0;
        s_pad.pad_type = -1;
    }
    s_pad.connected[port - 1].store(-1);
    const uint64_t now = debug_server_frame_count();
    r.position = 0;
    r.remaining = uint32_t(r.steps[0].frames);
    r.start_frame = at_frame > 0 && now < uint64_t(at_frame) ? uint64_t(at_frame) : 0;
    r.waiting_for_load = int32_t(after_load);
    r.active = 1;
    const uint64_t shown = r.waiting_for_load ? 0 : (r.start_frame != 0 ? r.start_frame : now);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"steps\":%u,\"port\":%u,\"waiting_for_load\":%s,\"start_frame\":%llu}",
                          id, r.count, r.port, r.waiting_for_load ? "true" : "false", (unsigned long long)shown);
}

void handle_input_route_stop(int32_t id, const char*) {
    s_input_route.active = 0;
    s_input_route.waiting_for_load = 0;
    s_input_route.remaining = 0;
    send_ok(id);
}

void handle_input_route_status(int32_t id, const char*) {
    const InputRouteState& r = s_input_route;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"active\":%s,\"steps\":%u,\"port\":%u,\"waiting_for_load\":%s,\"index\":%u,"
        "\"remaining\":%u}",
        id, r.active ? "true" : "false", r.count, r.port, r.waiting_for_load ? "true" : "false", r.position, r.remaining);
}

void handle_turbo(int32_t id, const char* line) {
    int64_t value = json_get_int(line, "enabled", -1);
    if (value < 0) value = json_get_int(line, "on", -1);
    if (value < 0) return send_error(id, "missing enabled");
    s_turbo_enabled = value != 0 ? 1 : 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

void handle_turbo_state(int32_t id, const char*) {
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d}", id, s_turbo_enabled);
}

void handle_pause(int32_t id, const char*) {
    send_error(id, "pause is removed; query a ring buffer (fn_entry_tail, wtrace_dump, gpu_frame_dump, etc.) instead of "
                   "synthesizing a snapshot");
}

void handle_continue(int32_t id, const char*) {
    send_error(id, "continue is removed (pause is removed; nothing to resume)");
}

void handle_step(int32_t id, const char*) {
    send_error(id, "step is removed; query a ring buffer over the window of interest instead of advancing N frames "
                   "synchronously");
}

void handle_run_to_frame(int32_t id, const char*) {
    send_error(id, "run_to_frame is removed; use frame_range / read_frame_ram against the live frame ring buffer instead");
}
