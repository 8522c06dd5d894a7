// The host audio output's state for the debug server.
#include "frontend/audio/audio_out_stats.h"

#include "frontend/audio/audio_pump.h"
#include "frontend/audio/host_audio_stream.h"

namespace {

constexpr double kLegacyBytesPerSecond = 176400.0;  // 44,100 Hz, two 16-bit channels

template <typename T>
void put(T* out, T value) {
    if (out != nullptr) *out = value;
}

}  // namespace

extern "C" int psx_audio_out_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflow_drops,
                                   double* correction, int* legacy, int32_t* host_rate) {
    const int legacy_mode = audio_legacy_mode();
    put(legacy, legacy_mode);
    put(host_rate, int32_t(g_audio_host_rate));
    if (!legacy_mode && audio_ring_ready()) {
        // The pull callback updates the ring under the stream's lock.
        RabStats st{};
        psx_sdl_audio_lock(audio_stream_device);
        rab_get_stats(&audio_ring, &st);
        const double target = audio_ring.config.target_ms;
        const double fill = rab_fill_ms(&audio_ring);
        psx_sdl_audio_unlock(audio_stream_device);
        put(fill_ms, fill);
        put(target_ms, target);
        put(underruns, st.underruns);
        put(overflow_drops, st.overruns);
        put(correction, st.adjust);
        return 1;
    }
    const int stream = audio_stream_device != 0 ? 1 : 0;
    const double queued = stream ? double(psx_sdl_audio_queued_size(audio_stream_device)) : 0.0;
    put(fill_ms, queued / kLegacyBytesPerSecond * 1000.0);
    put(target_ms, 0.0);
    put(overflow_drops, uint64_t(0));
    put(correction, 0.0);
    put(underruns, legacy_underruns);
    return stream;
}
