// Start-up and shutdown of the host audio path: the trace, SDL's audio, the stream, the
// resampling ring and the hooks that connect them to the SPU and the machine core.
#include "frontend/audio/host_audio_setup.h"

#include <cstdlib>

#include "devices/audio/audio_trace.h"
#include "devices/spu/spu_output_ring.h"
#include "frontend/audio/audio_pump.h"
#include "frontend/audio/host_audio_stream.h"
#include "platform/sdl/sdl3.h"
#include "runtime/clock/vblank_clock.h"

static bool s_sdl_audio = false;

static RabConfig ring_config(double out_rate, double target_ms) {
    RabConfig c;
    rab_config_defaults(&c);
    c.channels = 2;
    c.in_rate = 44100.0;
    c.out_rate = out_rate;
    c.taps = 32;
    c.phases = 512;
    c.target_ms = target_ms;
    c.max_ms = 280.0;
    c.kp = 0.02;
    c.ki = 0.0;
    c.max_adjust = 0.005;
    c.smooth_ms = 75.0;
    c.slew_pct_per_s = 0.75;
    c.deadband_ms = 1.0;
    c.tuning_a = 12.0;
    c.tuning_b = 235.0;
    return c;
}

// The mid-frame pump and the SPU's output gate, then one priming pump unless output is suppressed.
static void install_audio_hooks() {
    psx_set_midframe_audio_pump(sdl_audio_pump_midframe);
    spu_set_output_gate(spu_output_suppressed);
    if (host_audio_mode != 1) sdl_audio_pump(host_audio_mode == 2 ? 1 : 0);
}

extern "C" void host_audio_start(double target_ms) {
    audio_trace_init();
    s_sdl_audio = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (s_sdl_audio) {
        // Whatever way the process ends, the device thread stops before the objects its callback
        // reads are destroyed.
        static const bool closes_at_exit = std::atexit(host_audio_shutdown) == 0;
        (void)closes_at_exit;
        const bool legacy = audio_legacy_mode() != 0;
        PsxSdlAudioSpec request{};
        request.freq = 44100;
        request.format = 0x8010;
        request.channels = 2;
        request.buffer_frames = 1024;
        request.pull = legacy ? 0 : 1;
        request.callback = legacy ? nullptr : sdl_drc_callback;
        PsxSdlAudioSpec obtained{};
        audio_stream_device = psx_sdl_audio_open(&request, &obtained);
        if (audio_stream_device != 0) {
            if (!legacy) {
                const RabConfig config = ring_config(double(obtained.freq), target_ms);
                if (rab_init(&audio_ring, &config) == 0) {
                    audio_ring_set_ready(1);
                    ++bridge_initializations;
                }
            }
            g_audio_host_rate = obtained.freq;
            audio_trace_set_tap_rate(AUDIO_TAP_HOST, uint32_t(obtained.freq));
            psx_sdl_audio_resume(audio_stream_device);
        }
    }
    install_audio_hooks();
}

extern "C" void host_audio_start_headless(void) {
    audio_trace_init();
    install_audio_hooks();
}

extern "C" void host_audio_shutdown(void) {
    if (audio_stream_device != 0) {
        ++stream_clears;
        psx_sdl_audio_clear(audio_stream_device);
        ++device_closes;
        psx_sdl_audio_close(audio_stream_device);
        audio_stream_device = 0;
    }
    if (audio_ring_ready()) {
        audio_ring_set_ready(0);
        rab_free(&audio_ring);
    }
    if (s_sdl_audio) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        s_sdl_audio = false;
    }
}
