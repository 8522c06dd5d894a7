// Host clock: monotonic milliseconds, sleeps, the precise deadline wait and game-mode detection.
#pragma once

#include <cstdint>

extern "C" {

uint64_t psx_host_mono_ms(void);
void psx_host_sleep_micros(uint32_t micros);
// The request is capped at 1,000,000 ms.
void psx_host_sleep_ms(uint32_t ms);
// Microseconds worth sleeping before the deadline (200 µs short of it); 0 when too close.
uint64_t psx_host_deadline_sleep_us(uint64_t now, uint64_t deadline, uint64_t frequency, uint64_t cap);
// Sleeps while the deadline is far and spins the last fraction; the ticks waited.
uint64_t psx_host_wait_until(uint64_t deadline, uint64_t frequency, uint64_t cap);
int psx_build_idle_wait_configure(void);

// The performance counter read by psx_host_wait_until and the sleep it uses; tests script both
// through it. Null restores the defaults (the monotonic clock in nanoseconds and
// psx_host_sleep_micros).
void psx_host_set_counter_source(uint64_t (*counter)(void), void (*sleep_micros)(uint32_t micros));
uint64_t psx_host_performance_counter(void);

struct PsxGameModeEnv {
    const char* psx_game_mode;               // PSX_GAME_MODE
    const char* xdg_current_desktop;         // XDG_CURRENT_DESKTOP
    const char* gamescope_wayland_display;   // GAMESCOPE_WAYLAND_DISPLAY
    const char* steam_gamepad_ui;            // SteamGamepadUI
    int command_line;                        // -1 none, 1 "--game-mode", 0 "--no-game-mode"
};

// 1 game mode, 0 desktop; *reason (when given) names the deciding input.
int psx_game_mode_detect(const PsxGameModeEnv* env, const char** reason);

}  // extern "C"
