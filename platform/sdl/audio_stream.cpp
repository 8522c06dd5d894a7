// Audio streams bound to a playback device, as SDL3 offers them, on SDL2's stream and device.
#include <mutex>
#include <vector>

#include "platform/sdl/sdl3.h"

namespace {

struct Binding {
    SDL_AudioStream* stream;
    SDL_AudioDeviceID device;
};

std::mutex s_mutex;
std::vector<Binding> s_bindings;

Binding* find(SDL_AudioStream* stream) {
    for (Binding& b : s_bindings) {
        if (b.stream == stream) return &b;
    }
    return nullptr;
}

// The device thread pulls converted bytes out of the stream; silence fills what is missing.
void SDLCALL pull(void* userdata, Uint8* out, int length) {
    SDL_AudioStream* stream = static_cast<SDL_AudioStream*>(userdata);
    const int got = SDL_AudioStreamGet(stream, out, length);
    const int filled = got > 0 ? got : 0;
    if (filled < length) SDL_memset(out + filled, 0, size_t(length - filled));
}

}  // namespace

SDL_AudioStream* SDL_OpenAudioDeviceStream(SDL_AudioDeviceID, const SDL_AudioSpec* spec, void*, void*) {
    if (!spec) return nullptr;
    SDL_AudioSpec wanted = *spec;
    wanted.callback = pull;
    wanted.userdata = nullptr;
    if (wanted.samples == 0) wanted.samples = 1024;
    // The stream exists before the device so the callback always has it.
    SDL_AudioStream* stream = SDL_NewAudioStream(spec->format, spec->channels, spec->freq, spec->format,
                                                 spec->channels, spec->freq);
    if (!stream) return nullptr;
    wanted.userdata = stream;
    // No allowed changes: SDL converts to the device itself, so the stream keeps the caller's format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        SDL_FreeAudioStream(stream);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    s_bindings.push_back(Binding{stream, device});
    return stream;
}

bool SDL_PutAudioStreamData(SDL_AudioStream* stream, const void* data, int length) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Binding* b = find(stream);
    if (!b) return false;
    SDL_LockAudioDevice(b->device);
    const int rc = SDL_AudioStreamPut(stream, data, length);
    SDL_UnlockAudioDevice(b->device);
    return rc == 0;
}

int SDL_GetAudioStreamQueued(SDL_AudioStream* stream) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Binding* b = find(stream);
    if (!b) return -1;
    SDL_LockAudioDevice(b->device);
    const int available = SDL_AudioStreamAvailable(stream);
    SDL_UnlockAudioDevice(b->device);
    return available;
}

bool SDL_ClearAudioStream(SDL_AudioStream* stream) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Binding* b = find(stream);
    if (!b) return false;
    SDL_LockAudioDevice(b->device);
    SDL_AudioStreamClear(stream);
    SDL_UnlockAudioDevice(b->device);
    return true;
}

bool SDL_PauseAudioStreamDevice(SDL_AudioStream* stream) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Binding* b = find(stream);
    if (b) SDL_PauseAudioDevice(b->device, 1);
    return b != nullptr;
}

bool SDL_ResumeAudioStreamDevice(SDL_AudioStream* stream) {
    std::lock_guard<std::mutex> lock(s_mutex);
    Binding* b = find(stream);
    if (b) SDL_PauseAudioDevice(b->device, 0);
    return b != nullptr;
}

bool SDL_LockAudioStream(SDL_AudioStream* stream) {
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (Binding* b = find(stream)) device = b->device;
    }
    if (device) SDL_LockAudioDevice(device);
    return device != 0;
}

bool SDL_UnlockAudioStream(SDL_AudioStream* stream) {
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (Binding* b = find(stream)) device = b->device;
    }
    if (device) SDL_UnlockAudioDevice(device);
    return device != 0;
}

void SDL_DestroyAudioStream(SDL_AudioStream* stream) {
    SDL_AudioDeviceID device = 0;
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        for (size_t i = 0; i < s_bindings.size(); ++i) {
            if (s_bindings[i].stream == stream) {
                device = s_bindings[i].device;
                s_bindings.erase(s_bindings.begin() + long(i));
                break;
            }
        }
    }
    if (device) SDL_CloseAudioDevice(device);  // stops the callback before the stream goes
    if (stream) SDL_FreeAudioStream(stream);
}
