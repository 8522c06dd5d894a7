// 60 FPS smoothing: a game drawing every second vblank gets a 50/50 mix at each picture change.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "runtime/env_switch.h"

namespace {

int switch_from_env() {
    const char* v = env_switch_text("PSX_SMOOTH_60FPS");
    return v && std::atoi(v) != 0 ? 1 : 0;
}

std::atomic<int> s_enabled{switch_from_env()};
std::vector<uint32_t> s_previous;
uint32_t s_width = 0;
uint32_t s_height = 0;
uint64_t s_fingerprint = 0;
bool s_valid = false;
bool s_repeat_seen = false;
bool s_announced = false;

constexpr uint64_t kFnvPrime = 0x100000001B3ull;

uint64_t fingerprint(const uint32_t* p, uint64_t n, uint64_t step) {
    uint64_t h = 0x14650FB0739D0383ull;
    for (uint64_t i = 0; i < n; i += step) h = (h ^ p[i]) * kFnvPrime;
    return (h ^ n) * kFnvPrime;
}

void store(const uint32_t* p, uint32_t w, uint32_t h, uint64_t print) {
    s_previous.assign(p, p + uint64_t(w) * h);
    s_width = w;
    s_height = h;
    s_fingerprint = print;
    s_valid = true;
}

uint32_t channel_distance(uint32_t a, uint32_t b) {
    uint32_t d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int x = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
        d += uint32_t(x < 0 ? -x : x);
    }
    return d;
}

}  // namespace

extern "C" void psx_smooth_60fps_set(int on) { s_enabled.store(on ? 1 : 0); }
extern "C" int psx_smooth_60fps_enabled(void) { return s_enabled.load(); }

extern "C" void smooth_60_reset(void) {
    s_previous.clear();
    s_valid = false;
    s_repeat_seen = false;
    s_width = s_height = 0;
}

extern "C" int smooth_60_history_valid(void) { return s_valid ? 1 : 0; }

extern "C" void smooth_60_present(uint32_t* pixels, uint32_t width, uint32_t height, int allowed) {
    if (!pixels || !allowed || !s_enabled.load()) {
        smooth_60_reset();
        return;
    }
    const uint64_t n = uint64_t(width) * height;
    if (n == 0) {
        smooth_60_reset();
        return;
    }
    const uint64_t step = n > 8191 ? n / 4096 : 1;
    const uint64_t print = fingerprint(pixels, n, step);
    if (!s_valid || width != s_width || height != s_height) {
        store(pixels, width, height, print);
        s_repeat_seen = false;
        return;
    }
    if (print == s_fingerprint && std::memcmp(pixels, s_previous.data(), n * 4) == 0) {
        s_repeat_seen = true;  // this vblank repeats the last game picture
        return;
    }
    if (!s_repeat_seen) {
        store(pixels, width, height, print);
        return;
    }
    s_repeat_seen = false;
    s_fingerprint = print;
    uint64_t samples = 0, strong = 0, sum = 0;
    for (uint64_t i = 0; i < n; i += step) {
        const uint32_t d = channel_distance(pixels[i], s_previous[i]);
        sum += d;
        strong += d > 320 ? 1 : 0;
        ++samples;
    }
    if (strong * 4 > samples * 3 && sum > 360 * samples) {  // a scene cut is shown unblended
        store(pixels, width, height, print);
        return;
    }
    if (!s_announced) {
        s_announced = true;
        std::printf("psxzorv: 60 FPS smoothing active (guest timing preserved)\n");
    }
    uint32_t* old = s_previous.data();
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t fresh = pixels[i];
        pixels[i] = (((fresh >> 1) & 0x7F7F7Fu) + ((old[i] >> 1) & 0x7F7F7Fu)) | 0xFF000000u;
        old[i] = fresh;
    }
}
