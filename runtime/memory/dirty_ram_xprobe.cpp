// Cross-call probe. No code path crosses between interpreted and translated code through the probed
// call, so the probe never trips and its rings stay empty.
#include "runtime/memory/dirty_ram_xprobe.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/env_switch.h"

namespace {

constexpr int kWatchMax = 32;

}  // namespace

static int32_t s_frame_trip = 0;
static int32_t s_stk_kb = 0;
static int32_t s_warmup = 0;
static uint32_t s_watch[kWatchMax];
static int s_watch_count = 0;
static bool s_watch_loaded = false;

static void parse_watch(const char* text) {
    s_watch_count = 0;
    s_watch_loaded = true;
    if (text == nullptr) return;
    const char* p = text;
    while (s_watch_count < kWatchMax) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == ';') ++p;
        char* end = nullptr;
        const unsigned long long value = std::strtoull(p, &end, 0);
        if (end == p) return;
        s_watch[s_watch_count++] = uint32_t(value) & 0x1FFFFFFFu;
        p = end;
    }
}

static void load_watch(void) {
    if (!s_watch_loaded) parse_watch(env_switch_text("PSX_XPROBE_WATCH"));
}

extern "C" void dirty_ram_xprobe_arm(int32_t frame_trip, int32_t stk_kb, int32_t warmup) {
    s_frame_trip = frame_trip;
    s_stk_kb = stk_kb;
    s_warmup = warmup;
}

extern "C" void dirty_ram_xprobe_watch_set(const char* text) { parse_watch(text); }

extern "C" int dirty_ram_xprobe_watch_count(void) {
    load_watch();
    return s_watch_count;
}

extern "C" int dirty_ram_xprobe_watch_get(int index, uint32_t* out_address) {
    load_watch();
    if (index < 0 || index >= s_watch_count) return 0;
    if (out_address != nullptr) *out_address = s_watch[index];
    return 1;
}

extern "C" int dirty_ram_xprobe_json(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    const int n = std::snprintf(
        buffer, size,
        "{\n    \"tripped\": 0, \"trip_frame\": 0, \"mixed_depth_now\": 0,\n"
        "    \"first_depth_frame\": 0, \"first_depth_cycle\": 0,\n"
        "    \"frame_trip\": %d, \"stk_kb_trip\": %d, \"warmup\": %d,\n"
        "    \"watched\": [],\n    \"summary\": [],\n    \"detail\": []\n  }",
        s_frame_trip, s_stk_kb, s_warmup);
    if (n < 0) return 0;
    return size_t(n) < size ? n : int(size - 1);
}

void dirty_ram_xprobe_reset(void) {
    s_frame_trip = s_stk_kb = s_warmup = 0;
    s_watch_count = 0;
    s_watch_loaded = false;
}
