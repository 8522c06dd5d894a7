// Present cadence: follows the guest's video standard and the host display's refresh, and
// decides the swap mode of every presenter.
#include "frontend/frame_loop/presenting/present_cadence.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/telemetry/latency_ring.h"
#include "gpu/backend.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/opengl/gl_settings.h"
#include "gpu/vulkan/vk_services.h"
#include "mods/package_store/selection/feature_options.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/env_switch.h"
#include "state/netplay.h"

extern "C" {
int g_present_vsync_disabled = 0;
}

namespace {

double s_guest_period = PSX_NTSC_FRAME_MS;
double s_pacer_period = PSX_NTSC_FRAME_MS;
double s_host_refresh = 0.0;
double s_host_refresh_max = 0.0;
SDL_DisplayID s_display = 0;
uint64_t s_measured_at = 0;
bool s_have_generation = false;
uint32_t s_generation = 0;
int s_vsync = 0;
int s_interpolation = 0;
int s_netplay_match = 0;
bool s_mod_fixed_rate = false;
int s_unreliable = -1;
// Set by the thread whose swap watchdog gave up; the emulation thread applies the cadence then.
int s_cadence_stale = 0;

double env_positive(const char* name) {
    const char* v = env_switch_text(name);
    const double d = v ? std::atof(v) : 0.0;
    return d > 0.0 ? d : 0.0;
}

bool vsync_wanted() { return s_vsync == 1 || s_vsync == -1; }

// A swap watchdog (the software present's or the OpenGL swap's) gave up on driver vsync for the run.
bool watchdog_vsync_off() {
    return frame_watchdog_vsync_off() != 0 || __atomic_load_n(&g_present_vsync_disabled, __ATOMIC_ACQUIRE) != 0;
}

}  // namespace

extern "C" int host_driver_vsync_unreliable(void) {
    if (s_unreliable >= 0) return s_unreliable;
    if (env_switch_on("PSX_TRUST_DRIVER_VSYNC")) return s_unreliable = 0;
    if (std::getenv("WSL_INTEROP") || std::getenv("WSL_DISTRO_NAME")) return s_unreliable = 1;
    char text[512] = {};
    if (FILE* f = std::fopen("/proc/version", "rb")) {
        const size_t n = std::fread(text, 1, sizeof text - 1, f);
        text[n] = '\0';
        std::fclose(f);
    }
    s_unreliable = (std::strstr(text, "Microsoft") || std::strstr(text, "microsoft") || std::strstr(text, "WSL") ||
                    std::strstr(text, "wsl"))
                       ? 1
                       : 0;
    return s_unreliable;
}

extern "C" int present_effective_swap_interval(void) {
    const double guest_rate = s_pacer_period > 0 ? 1000.0 / s_pacer_period : 0.0;
    if (s_netplay_match || psx_netplay_active() || s_interpolation || watchdog_vsync_off() ||
        host_driver_vsync_unreliable()) {
        return 0;
    }
    if (!vsync_wanted() || s_host_refresh <= 0 || guest_rate <= 0) return 0;
    return s_host_refresh >= 0.98 * guest_rate ? s_vsync : 0;
}

extern "C" int psx_present_vsync_owns_cadence(void) {
    if (!vsync_wanted() || watchdog_vsync_off() || host_driver_vsync_unreliable() || s_pacer_period <= 0 ||
        s_interpolation || s_netplay_match || psx_netplay_active() || s_host_refresh <= 0 || s_guest_period <= 0) {
        return 0;
    }
    const double guest_rate = 1000.0 / s_guest_period;
    return std::fabs(s_host_refresh - guest_rate) <= 0.02 * guest_rate ? 1 : 0;
}

extern "C" int present_should_wall_pace(void) {
    // The wall pacer paces until the OpenGL interpolation presenter, which paces by itself, is built.
    return s_pacer_period > 0 ? 1 : 0;
}

extern "C" void apply_present_cadence(void) {
    const int mode = present_effective_swap_interval();
    if (gr_backend() == GR_BACKEND_OPENGL) gl_renderer_set_swap_interval(mode);
    if (gr_backend() == GR_BACKEND_VULKAN) vk_renderer_set_present_mode(mode);
    if (SDL_Renderer* renderer = frame_sdl_renderer()) SDL_SetRenderVSync(renderer, mode != 0 ? 1 : 0);
    latency_ring_set_present_mode(mode);
}

extern "C" void present_note_vsync_disabled(void) {
    __atomic_store_n(&g_present_vsync_disabled, 1, __ATOMIC_RELEASE);
    __atomic_store_n(&s_cadence_stale, 1, __ATOMIC_RELEASE);
}

extern "C" void present_cadence_frame_check(void) {
    if (__atomic_exchange_n(&s_cadence_stale, 0, __ATOMIC_ACQ_REL)) apply_present_cadence();
}

extern "C" void log_present_cadence(void) {
    if (psx_present_vsync_owns_cadence()) {
        std::printf("psxzorv: present cadence: driver vsync (%.1f Hz panel; wall-clock cap %.4f ms/frame)\n",
                    s_host_refresh, s_pacer_period);
    } else if (s_pacer_period <= 0) {
        std::printf("psxzorv: present cadence: uncapped (no pacer, no vsync)\n");
    } else if (s_vsync == 0 || s_interpolation || s_netplay_match) {
        std::printf("psxzorv: present cadence: wall-clock pacer (%.4f ms/frame)\n", s_pacer_period);
    } else if (host_driver_vsync_unreliable()) {
        std::printf("psxzorv: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (%s)\n",
                    s_pacer_period, "under WSL");
    } else if (present_effective_swap_interval() != 0) {
        std::printf("psxzorv: present cadence: wall-clock pacer (%.4f ms/frame); synchronized swaps on %.0f Hz panel\n",
                    s_pacer_period, s_host_refresh);
    } else if (s_host_refresh > 0) {
        std::printf("psxzorv: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off on %.0f Hz panel\n",
                    s_pacer_period, s_host_refresh);
    } else {
        std::printf(
            "psxzorv: present cadence: wall-clock pacer (%.4f ms/frame); driver vsync off (host refresh unknown)\n",
            s_pacer_period);
    }
    std::fflush(stdout);
}

extern "C" void sync_guest_cadence_to_video_standard(void) {
    const uint32_t generation = psx_video_timing_generation();
    if (s_have_generation && generation == s_generation) return;
    s_have_generation = true;
    s_generation = generation;
    if (s_mod_fixed_rate) return;
    const bool pal = psx_video_timing_is_pal() != 0;
    const double period = pal ? PSX_PAL_FRAME_MS : PSX_NTSC_FRAME_MS;
    if (period == s_guest_period) return;
    s_guest_period = period;
    s_pacer_period = period;
    std::printf("psxzorv: guest video standard %s: pacing %.2f Hz\n", pal ? "PAL" : "NTSC", 1000.0 / period);
    if (frame_window_get()) {
        refresh_host_display_cadence(1, 1);
        log_present_cadence();
    }
}

extern "C" void refresh_host_display_cadence(int force, int now) {
    SDL_Window* window = frame_window_get();
    if (!window) return;
    const SDL_DisplayID display = SDL_GetDisplayForWindow(window);
    const uint64_t tick = psx_host_mono_ms();
    if (!now && display == s_display && s_measured_at != 0 && tick - s_measured_at < 1000) return;
    s_measured_at = tick > 0 ? tick : 1;
    const SDL_DisplayID measured = display != 0 ? display : SDL_GetPrimaryDisplay();
    double refresh = 0.0;
    int mode_w = 0, mode_h = 0;
    if (const SDL_DisplayMode* mode = SDL_GetCurrentDisplayMode(measured)) {
        refresh = mode->refresh_rate > 0 ? double(mode->refresh_rate) : 0.0;
        mode_w = mode->w;
        mode_h = mode->h;
    }
    double highest = refresh;
    int count = 0;
    if (const SDL_DisplayMode* const* modes = SDL_GetFullscreenDisplayModes(measured, &count)) {
        for (int i = 0; i < count; ++i) {
            if (modes[i]->w == mode_w && modes[i]->h == mode_h && modes[i]->refresh_rate > highest) {
                highest = modes[i]->refresh_rate;
            }
        }
    }
    if (const double hz = env_positive("PSX_HOST_REFRESH_HZ"); hz > 0) refresh = hz;
    if (const double hz = env_positive("PSX_HOST_REFRESH_MAX_HZ"); hz > 0) highest = hz;
    s_host_refresh_max = highest > refresh ? highest : refresh;
    if (!force && display == s_display && std::fabs(refresh - s_host_refresh) <= 0.05) return;
    s_display = display;
    s_host_refresh = refresh;
    s_pacer_period = s_guest_period;
    const double guest_rate = s_guest_period > 0 ? 1000.0 / s_guest_period : 0.0;
    if (refresh > 0 && s_guest_period > 0 && std::fabs(refresh - guest_rate) <= 0.02 * guest_rate) {
        s_pacer_period = 1000.0 / refresh;
        std::printf("psxzorv: sync-to-host-refresh: pacing to %.1f Hz panel (%.4f ms/frame)\n", refresh,
                    1000.0 / refresh);
    } else if (refresh > 0) {
        std::printf("psxzorv: host panel %.1f Hz does not match guest cadence; keeping %.2f Hz pacing\n", refresh,
                    guest_rate);
    } else {
        std::printf("psxzorv: host refresh unknown; keeping %.2f Hz pacing\n", guest_rate);
    }
    apply_present_cadence();
}

extern "C" double present_pacer_period_ms(void) { return s_pacer_period; }
extern "C" double present_guest_period_ms(void) { return s_guest_period; }
extern "C" double present_host_refresh_hz(void) { return s_host_refresh; }
extern "C" double present_host_refresh_max_hz(void) { return s_host_refresh_max; }
extern "C" void present_set_vsync_setting(int vsync) { s_vsync = vsync; }
extern "C" int present_vsync_setting(void) { return s_vsync; }
extern "C" void present_set_frame_interpolation(int mode) { s_interpolation = mode; }
extern "C" int present_frame_interpolation(void) { return s_interpolation; }
extern "C" void present_set_netplay_match(int on) { s_netplay_match = on ? 1 : 0; }

extern "C" int psx_mod_set_native_vblank_rate(uint32_t rate) {
    if (rate != 0 && (rate < 60 || rate > 1000)) {
        std::fprintf(stderr, "psxzorv: mod rejected invalid native VBlank rate %u FPS\n", rate);
        return 0;
    }
    s_mod_fixed_rate = true;
    s_guest_period = rate == 0 ? 0.0 : 1000.0 / rate;
    s_pacer_period = s_guest_period;
    if (rate == 0 || rate > 60) {
        s_vsync = 0;
        mod_runtime_note_vsync_forced_off();
    }
    if (rate == 0) {
        std::printf("psxzorv: mod selected uncapped native guest VBlank pacing\n");
    } else {
        std::printf("psxzorv: mod selected native guest VBlank pacing at %u FPS (%.4f ms/frame)\n", rate,
                    s_guest_period);
    }
    return 1;
}

extern "C" void present_mod_pacing_reset(void) {
    if (!s_mod_fixed_rate) return;
    s_mod_fixed_rate = false;
    s_guest_period = s_pacer_period = PSX_NTSC_FRAME_MS;
    s_have_generation = false;  // the next vblank follows the guest's video standard again
}

extern "C" void present_cadence_reset(void) {
    s_guest_period = s_pacer_period = PSX_NTSC_FRAME_MS;
    s_host_refresh = s_host_refresh_max = 0.0;
    s_display = 0;
    s_measured_at = 0;
    s_have_generation = false;
    s_generation = 0;
    s_vsync = 0;
    s_interpolation = 0;
    s_netplay_match = 0;
    s_mod_fixed_rate = false;
    s_unreliable = -1;
    __atomic_store_n(&g_present_vsync_disabled, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&s_cadence_stale, 0, __ATOMIC_RELEASE);
    frame_set_watchdog_vsync_off(0);
}
