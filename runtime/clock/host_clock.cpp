// Host clock: monotonic milliseconds, sleeps, the precise deadline wait and game-mode detection.
#include "runtime/clock/host_clock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

static uint64_t host_monotonic_ns(void) {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

static uint64_t (*s_counter)(void) = host_monotonic_ns;
static void (*s_sleep)(uint32_t) = psx_host_sleep_micros;

extern "C" void psx_host_set_counter_source(uint64_t (*counter)(void), void (*sleep_micros)(uint32_t)) {
    s_counter = counter != nullptr ? counter : host_monotonic_ns;
    s_sleep = sleep_micros != nullptr ? sleep_micros : psx_host_sleep_micros;
}

extern "C" uint64_t psx_host_performance_counter(void) { return s_counter(); }

extern "C" uint64_t psx_host_mono_ms(void) {
    struct timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
        return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    }
    return static_cast<uint64_t>(time(nullptr)) * 1000u;
}

static void host_sleep_ns(uint64_t ns) {
    struct timespec req;
    req.tv_sec = static_cast<time_t>(ns / 1000000000u);
    req.tv_nsec = static_cast<long>(ns % 1000000000u);
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0) {
        if (errno != EINTR) return;
        req = rem;  // interrupted by a signal: sleep the rest
    }
}

extern "C" void psx_host_sleep_micros(uint32_t micros) {
    if (micros == 0) return;
    host_sleep_ns(static_cast<uint64_t>(micros) * 1000u);
}

extern "C" void psx_host_sleep_ms(uint32_t ms) {
    if (ms == 0) return;
    if (ms > 1000000u) ms = 1000000u;
    host_sleep_ns(static_cast<uint64_t>(ms) * 1000000u);
}

static inline uint64_t min_u64(uint64_t a, uint64_t b) { return a < b ? a : b; }

// Whole microseconds of `remaining` ticks, at most one second's worth.
static uint64_t ticks_to_us(uint64_t remaining, uint64_t frequency, uint64_t cap) {
    remaining = min_u64(min_u64(remaining, cap), frequency);
    return static_cast<uint64_t>((static_cast<unsigned __int128>(remaining) * 1000000u) / frequency);
}

extern "C" uint64_t psx_host_deadline_sleep_us(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t cap) {
    if (deadline <= now || frequency == 0 || cap == 0) return 0;
    uint64_t us = ticks_to_us(deadline - now, frequency, cap);
    return us > 300 ? us - 200 : 0;
}

extern "C" uint64_t psx_host_wait_until(uint64_t deadline, uint64_t frequency, uint64_t cap) {
    if (deadline == 0 || frequency == 0 || cap == 0) return 0;
    uint64_t first = s_counter();
    if (first >= deadline) return 0;
    uint64_t end = deadline - first > cap ? first + cap : deadline;
    uint64_t last = first;
    while (last < end) {
        uint64_t us = ticks_to_us(end - last, frequency, cap);
        if (us > 300) s_sleep(static_cast<uint32_t>(us - 200));
        last = s_counter();
    }
    return last - first;
}

extern "C" int psx_build_idle_wait_configure(void) { return -1; }

extern "C" int psx_game_mode_detect(const PsxGameModeEnv* env, const char** reason) {
    const char* why = "desktop";
    int result = 0;
    if (env == nullptr) {
        why = "no environment";
    } else if (env->command_line == 1 || env->command_line == 0) {
        result = env->command_line;
        why = result ? "--game-mode" : "--no-game-mode";
    } else if (env->psx_game_mode != nullptr && env->psx_game_mode[0] != '\0') {
        result = std::strcmp(env->psx_game_mode, "0") != 0;
        why = "PSX_GAME_MODE";
    } else if ((env->xdg_current_desktop != nullptr && std::strstr(env->xdg_current_desktop, "gamescope") != nullptr) ||
               (env->gamescope_wayland_display != nullptr && env->gamescope_wayland_display[0] != '\0')) {
        result = 1;
        why = "gamescope session";
    } else if (env->steam_gamepad_ui != nullptr && std::strcmp(env->steam_gamepad_ui, "1") == 0) {
        result = 1;
        why = "Steam gamepad session";
    }
    if (reason != nullptr) *reason = why;
    return result;
}
