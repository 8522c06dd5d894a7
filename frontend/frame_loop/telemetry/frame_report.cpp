// Frame report and FPS readout: both off by default and one cached flag test each per vblank.
#include "frontend/frame_loop/telemetry/frame_report.h"

#include <cstdio>
#include <cstdlib>

#include "frontend/audio/audio_pump.h"
#include "frontend/audio/audio_sync.h"
#include "frontend/audio/host_audio_stream.h"
#include "frontend/frame_loop/input/event_pump.h"
#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/pacing/frame_pacer.h"
#include "frontend/frame_loop/presenting/frame_window.h"
#include "frontend/frame_loop/presenting/netplay_present.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/frame_loop/telemetry/video_telemetry.h"
#include "gpu/opengl/framegen/gl_frame_gen.h"
#include "runtime/clock/host_clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/env_switch.h"
#include "state/netplay.h"

namespace {

int s_report_ms = -1;  // -1: not read yet
uint64_t s_report_start_ms = 0;
uint64_t s_report_last_ms = 0;
uint64_t s_report_last_counter = 0;
uint64_t s_report_last_frames = 0;
uint64_t s_report_last_waits = 0;
uint64_t s_report_last_generated = 0, s_report_last_real = 0;  // frames shown by frame generation
uint64_t s_fps_counter = 0;  // 0: restamp at the next vblank
uint64_t s_fps_frames = 0;
uint64_t s_audio_line_counter = 0;  // 0: none printed yet

}  // namespace

extern "C" void frame_report_tick(uint64_t frames, uint64_t pacing_wait_ticks) {
    if (s_report_ms < 0) {
        const char* v = env_switch_text("PSX_FRAME_REPORT_MS");
        const int ms = v ? std::atoi(v) : 0;
        s_report_ms = ms < 0 ? 0 : ms;
        s_report_start_ms = s_report_last_ms = psx_host_mono_ms();
        s_report_last_counter = psx_host_performance_counter();
        s_report_last_frames = frames;
        s_report_last_waits = pacing_wait_ticks;
        gl_renderer_frame_gen_counts(&s_report_last_generated, &s_report_last_real);
        if (s_report_ms) std::printf("psxzorv: frame report every %d ms\n", s_report_ms);
    }
    if (s_report_ms == 0) return;
    const uint64_t now_ms = psx_host_mono_ms();
    if (now_ms - s_report_last_ms < uint64_t(s_report_ms)) return;
    const uint64_t counter = psx_host_performance_counter();
    const double t = double(counter - s_report_last_counter) / double(frame_clock_frequency());
    const double waits = double(pacing_wait_ticks - s_report_last_waits) / double(frame_clock_frequency());
    const uint64_t elapsed = now_ms - s_report_last_ms;
    const uint64_t since_start = now_ms - s_report_start_ms;
    const double fps = elapsed ? double(frames - s_report_last_frames) / (double(elapsed) / 1000.0) : 0.0;
    const double avg = since_start ? double(frames) / (double(since_start) / 1000.0) : 0.0;
    const double busy = t > 0 ? (1.0 - waits / t) * 100.0 : 0.0;
    uint64_t generated = 0, real = 0;
    gl_renderer_frame_gen_counts(&generated, &real);
    const double gen_fps = t > 0 ? double(generated - s_report_last_generated) / t : 0.0;
    const double real_fps = t > 0 ? double(real - s_report_last_real) / t : 0.0;
    std::printf("psxzorv: frames=%llu elapsed_ms=%llu fps=%.1f avg_fps=%.1f emu_busy=%.1f%% render_busy=%.1f%% "
                "dynres=%d load=%.2f gen_fps=%.1f real_fps=%.1f\n",
                (unsigned long long)frames, (unsigned long long)since_start, fps, avg, busy, 0.0, 0, 0.0, gen_fps,
                real_fps);
    std::fflush(stdout);
    s_report_last_ms = now_ms;
    s_report_last_counter = counter;
    s_report_last_frames = frames;
    s_report_last_waits = pacing_wait_ticks;
    s_report_last_generated = generated;
    s_report_last_real = real;
}

extern "C" void fps_telemetry_tick(uint64_t frames) {
    if (!fps_telemetry_enabled()) return;
    const uint64_t counter = psx_host_performance_counter();
    if (s_fps_counter == 0) {
        s_fps_counter = counter;
        s_fps_frames = frames;
        fps_telemetry_remember_title();
        return;
    }
    const double seconds = double(counter - s_fps_counter) / double(frame_clock_frequency());
    if (seconds < 1.0) return;
    const double game = double(frames - s_fps_frames) / seconds;
    const double speed = game / (psx_video_timing_is_pal() ? 50.0 : 59.94);
    if (!frame_loop_headless()) {
        if (SDL_Window* window = frame_window_get()) {
            PsxVideoCadence cadence{};
            psx_video_telemetry_cadence(1000, 0, &cadence);
            char title[256], full[400];
            std::snprintf(title, sizeof title, "%s  [Game %.0f fps %.2fx]", fps_telemetry_saved_title(), game, speed);
            std::snprintf(full, sizeof full, "%s [Present %.1f fps, %u hitch, max %u ms]", title, cadence.fps,
                          cadence.hitches, cadence.max_us / 1000);
            SDL_SetWindowTitle(window, full);
        }
        char status[96];
        std::snprintf(status, sizeof status, "Game %.0f FPS  %.2fx", game, speed);
        host_osd_set_status(status);
    }
    PsxNetplayTimingStats timing{};
    if (netplay_timing_enabled() && psx_netplay_timing_stats(&timing) && timing.frames != 0) {
        uint32_t p95 = 0, longest = 0;
        const int gaps = netplay_present_gaps_take(&p95, &longest);
        const double counted = double(timing.frames);
        std::fprintf(stderr,
                     "[FPS] game: %.1f fps (%.2fx) | frames: %llu | guest=%.2f ms/f admit=%.2f ms/f replay=%.0f%% "
                     "present_gap_p95=%u ms max=%u ms (n=%llu)\n",
                     game, speed, (unsigned long long)frames, timing.guest_ms / counted, timing.admit_ms / counted,
                     double(timing.replayed_frames) * 100.0 / counted, p95, longest, (unsigned long long)gaps);
        psx_netplay_timing_stats_clear();
    } else {
        std::fprintf(stderr, "[FPS] game: %.1f fps (%.2fx) | frames: %llu\n", game, speed, (unsigned long long)frames);
    }
    std::fflush(stderr);
    s_fps_counter = counter;
    s_fps_frames = frames;
}

extern "C" void audio_buffer_line_tick(void) {
    if (!psx_audio_sync_diagnostics() || audio_stream_device == 0 || audio_legacy_mode() || !audio_ring_ready()) return;
    const uint64_t now = psx_host_performance_counter();
    const uint64_t frequency = frame_clock_frequency();
    if (s_audio_line_counter != 0 && now - s_audio_line_counter < frequency) return;
    s_audio_line_counter = now;
    psx_sdl_audio_lock(audio_stream_device);
    const RabStats stats = audio_ring.stats;
    const double rate = audio_ring.config.out_rate;
    const double active_target = audio_ring.config.target_ms;
    psx_sdl_audio_unlock(audio_stream_device);
    const uint64_t fill = stats.frames_pushed > stats.frames_pulled ? stats.frames_pushed - stats.frames_pulled : 0;
    std::fprintf(stderr,
                 "audio-buffer time_ms=%.1f configured_target_ms=%d active_target_ms=%.1f fill_ms=%.2f underruns=%llu "
                 "overflow_frames=%llu device_closes=%llu stream_clears=%llu bridge_initializations=%llu\n",
                 double(now) * 1000.0 / double(frequency), int(psx_audio_sync_target(180)), active_target,
                 rate > 0 ? double(fill) * 1000.0 / rate : 0.0, (unsigned long long)stats.underruns,
                 (unsigned long long)stats.overruns, (unsigned long long)device_closes,
                 (unsigned long long)stream_clears, (unsigned long long)bridge_initializations);
}

extern "C" void fps_telemetry_clear(void) { s_fps_counter = 0; }

extern "C" void frame_report_reset(void) {
    s_report_ms = -1;
    s_fps_counter = 0;
    s_fps_frames = 0;
    s_audio_line_counter = 0;
}
