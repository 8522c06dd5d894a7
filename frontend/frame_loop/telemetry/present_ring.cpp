// Present ring, load-transition ring and stack-profile ring: plain records on the emulation
// thread, read there by the debug server.
#include "frontend/frame_loop/telemetry/present_ring.h"

#include <cstdio>

#include "gpu/widescreen/ws_debug.h"
#include "runtime/clock/host_frame.h"

namespace {

PresentRecord s_presents[PRESENT_RING_CAPACITY];
uint64_t s_present_total = 0;
LoadTransitionRecord s_loads[LOAD_TRANSITION_CAPACITY];
uint64_t s_load_total = 0;
bool s_have_flags = false;
uint8_t s_flags[3] = {};
uint32_t s_stack[STACK_PROFILE_CAPACITY][2];
uint64_t s_stack_total = 0;

uint16_t limit16(uint64_t v) { return v > 0xFFFF ? 0xFFFF : uint16_t(v); }

}  // namespace

extern "C" PresentRecord* present_ring_commit(uint8_t kind, uint16_t width, uint16_t rows, uint16_t present_width) {
    GpuWsDebugInfo ws{};
    gpu_ws_get_debug(&ws);
    const int64_t frame_delta = int64_t(ws.frame) - ws.last_repeated_3d_frame;
    PresentRecord& r = s_presents[s_present_total % PRESENT_RING_CAPACITY];
    r = PresentRecord{};
    r.frame = uint32_t(psx_host_frame_count());
    r.width = width;
    r.rows = rows;
    r.present_width = present_width;
    r.nw_extra = ws.native_wide_extra < 0 ? 0 : limit16(uint64_t(ws.native_wide_extra));
    r.kind = kind;
    r.ws_game_mode = uint8_t(ws.gameplay);
    r.ws_native43 = uint8_t(ws.native_43);
    r.frame_delta = (frame_delta > 0x7FFFFFFF || frame_delta < -0x7FFFFFFF) ? 0x7FFFFFFF : int32_t(frame_delta);
    r.counter1 = limit16(uint64_t(ws.previous_projection_count < 0 ? 0 : ws.previous_projection_count));
    r.counter2 = limit16(uint64_t(ws.previous_offscreen_count < 0 ? 0 : ws.previous_offscreen_count));
    r.projection = ws.previous_projection_count != 0 ? 1 : 0;
    ++s_present_total;
    return &r;
}

extern "C" uint64_t present_ring_total(void) { return s_present_total; }

extern "C" int present_ring_get(uint64_t n, PresentRecord* out) {
    if (!out || n >= s_present_total || s_present_total - n > PRESENT_RING_CAPACITY) return 0;
    *out = s_presents[n % PRESENT_RING_CAPACITY];
    return 1;
}

extern "C" const char* present_kind_name(uint8_t kind) {
    static const char* const names[] = {"blank", "native43", "wide", "canonical"};
    return kind < 4 ? names[kind] : "?";
}

extern "C" void load_transition_note(uint32_t frame, uint32_t time_ms, uint32_t reads, int data_stream, int loading,
                                     int accelerated) {
    const uint8_t flags[3] = {uint8_t(data_stream ? 1 : 0), uint8_t(loading ? 1 : 0), uint8_t(accelerated ? 1 : 0)};
    if (s_have_flags && flags[0] == s_flags[0] && flags[1] == s_flags[1] && flags[2] == s_flags[2]) return;
    s_have_flags = true;
    s_flags[0] = flags[0];
    s_flags[1] = flags[1];
    s_flags[2] = flags[2];
    s_loads[s_load_total % LOAD_TRANSITION_CAPACITY] =
        LoadTransitionRecord{frame, time_ms, limit16(reads), flags[0], flags[1], flags[2]};
    ++s_load_total;
}

extern "C" uint64_t load_transition_total(void) { return s_load_total; }

extern "C" int load_transition_get(uint64_t n, LoadTransitionRecord* out) {
    if (!out || n >= s_load_total || s_load_total - n > LOAD_TRANSITION_CAPACITY) return 0;
    *out = s_loads[n % LOAD_TRANSITION_CAPACITY];
    return 1;
}

extern "C" void stack_profile_sample(uint32_t frame) {
    s_stack[s_stack_total % STACK_PROFILE_CAPACITY][0] = frame;
    s_stack[s_stack_total % STACK_PROFILE_CAPACITY][1] = 0;
    ++s_stack_total;
}

extern "C" int stack_profile_json(char* buffer, size_t size) {
    if (!buffer || size == 0) return 0;
    buffer[0] = '\0';
    size_t length = 0;
    // Appends one piece whole or not at all; false when it does not fit.
    const auto append = [&](const char* format, auto... values) {
        const int n = std::snprintf(buffer + length, size - length, format, values...);
        if (n < 0 || size_t(n) >= size - length) {
            buffer[length] = '\0';
            return false;
        }
        length += size_t(n);
        return true;
    };
    const uint64_t count = s_stack_total < uint64_t(STACK_PROFILE_CAPACITY) ? s_stack_total : uint64_t(STACK_PROFILE_CAPACITY);
    if (!append("{\"now\":{\"f\":%llu,\"kb\":0},\"max_kb\":0,\"stride\":128,\"count\":%llu,\"samples\":[",
                (unsigned long long)psx_host_frame_count(), (unsigned long long)count)) {
        return -1;
    }
    // Samples stop while 48 bytes remain, which always leaves room for the closing.
    for (uint64_t i = s_stack_total - count; i < s_stack_total && size - length >= 48; ++i) {
        const uint32_t* s = s_stack[i % STACK_PROFILE_CAPACITY];
        if (!append("%s{\"f\":%u,\"kb\":%u}", i == s_stack_total - count ? "" : ",", s[0], s[1])) break;
    }
    if (!append("%s", "]}")) return -1;
    return int(length);
}
