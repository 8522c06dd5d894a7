// The one host audio stream: open, pause, queue, lock and close, on the SDL3-shaped layer.
#include "frontend/audio/host_audio_stream.h"

#include <atomic>
#include <cstring>

#include "platform/sdl/sdl3.h"

namespace {

SDL_AudioStream* s_stream = nullptr;
// Read by the feed adapter on the device thread; a close clears them first.
std::atomic<PsxSdlAudioCallback> s_callback{nullptr};
std::atomic<void*> s_userdata{nullptr};

void forget_callback() {
    s_callback.store(nullptr);
    s_userdata.store(nullptr);
}

// Device thread: fills the stream from the pull callback in chunks, looking the callback up
// again before each so that a close in between stops it.
void SDLCALL psx_sdl3_audio_feed(void*, SDL_AudioStream* stream, int additional, int) {
    uint8_t chunk[16384];
    while (additional > 0) {
        const PsxSdlAudioCallback callback = s_callback.load();
        if (callback == nullptr) return;
        const int bytes = additional < int(sizeof chunk) ? additional : int(sizeof chunk);
        callback(s_userdata.load(), chunk, bytes);
        if (!SDL_PutAudioStreamData(stream, chunk, bytes)) return;
        additional -= bytes;
    }
}

}  // namespace

extern "C" uint32_t psx_sdl_audio_open(const PsxSdlAudioSpec* request, PsxSdlAudioSpec* obtained) {
    if (request == nullptr || s_stream != nullptr) return 0;
    s_callback.store(request->callback);
    s_userdata.store(request->userdata);
    SDL_AudioSpec spec{};
    spec.format = SDL_AudioFormat(request->format);
    spec.channels = request->channels;
    spec.freq = request->freq;
    SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec,
                                                        request->callback ? psx_sdl3_audio_feed : nullptr, nullptr);
    if (stream == nullptr) {
        forget_callback();
        return 0;
    }
    s_stream = stream;
    if (obtained != nullptr) {
        std::memset(obtained, 0, sizeof *obtained);
        obtained->freq = request->freq;
        obtained->format = request->format;
        obtained->channels = request->channels;
        obtained->buffer_frames = request->buffer_frames;
    }
    return SDL_GetAudioStreamDevice(stream);
}

extern "C" int psx_sdl_audio_resume(uint32_t) {
    return s_stream != nullptr && SDL_ResumeAudioStreamDevice(s_stream) ? 0 : -1;
}

extern "C" void psx_sdl_audio_set_paused(uint32_t, int paused) {
    if (s_stream == nullptr) return;
    if (paused) {
        SDL_PauseAudioStreamDevice(s_stream);
    } else {
        SDL_ResumeAudioStreamDevice(s_stream);
    }
}

extern "C" void psx_sdl_audio_close(uint32_t) {
    if (s_stream == nullptr) return;
    forget_callback();
    SDL_DestroyAudioStream(s_stream);
    s_stream = nullptr;
}

extern "C" void psx_sdl_audio_clear(uint32_t) {
    if (s_stream != nullptr) SDL_ClearAudioStream(s_stream);
}

extern "C" int psx_sdl_audio_queued_size(uint32_t) {
    if (s_stream == nullptr) return 0;
    const int queued = SDL_GetAudioStreamQueued(s_stream);
    return queued > 0 ? queued : 0;
}

extern "C" int psx_sdl_audio_queue(uint32_t, const int16_t* data, int bytes) {
    return s_stream != nullptr && SDL_PutAudioStreamData(s_stream, data, bytes) ? 0 : -1;
}

extern "C" void psx_sdl_audio_lock(uint32_t) {
    if (s_stream != nullptr) SDL_LockAudioStream(s_stream);
}

extern "C" void psx_sdl_audio_unlock(uint32_t) {
    if (s_stream != nullptr) SDL_UnlockAudioStream(s_stream);
}
