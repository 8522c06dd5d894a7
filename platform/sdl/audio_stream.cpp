// Audio streams bound to a playback device, as SDL3 offers them, on SDL2's stream and device.
#include <mutex>
#include <vector>

#include "platform/sdl/sdl3.h"

namespace {

// What the device thread needs; lives from the open until the device is closed.
struct Feed {
    SDL_AudioStream* stream;
    SDL_AudioStreamCallback callback;
    void* userdata;
};

struct Binding {
    SDL_AudioStream* stream;
    SDL_AudioDeviceID device;
    Feed* feed;
};

// Guards the table only. It is never held while waiting for a device lock: the device thread
// holds its lock while a data callback puts into the stream, which looks the stream up here.
std::mutex s_mutex;
std::vector<Binding> s_bindings;

SDL_AudioDeviceID device_of(SDL_AudioStream* stream) {
    std::lock_guard<std::mutex> lock(s_mutex);
    for (const Binding& b : s_bindings) {
        if (b.stream == stream) return b.device;
    }
    return 0;
}

// The device thread pulls converted bytes out of the stream, first asking the data callback for
// what is missing; silence fills what is still missing.
void SDLCALL pull(void* userdata, Uint8* out, int length) {
    Feed* feed = static_cast<Feed*>(userdata);
    if (feed->callback) {
        const int available = SDL_AudioStreamAvailable(feed->stream);
        const int wanted = length - (available > 0 ? available : 0);
        if (wanted > 0) feed->callback(feed->userdata, feed->stream, wanted, wanted);
    }
    const int got = SDL_AudioStreamGet(feed->stream, out, length);
    const int filled = got > 0 ? got : 0;
    if (filled < length) SDL_memset(out + filled, 0, size_t(length - filled));
}

}  // namespace

SDL_AudioStream* SDL_OpenAudioDeviceStream(SDL_AudioDeviceID, const SDL_AudioSpec* spec,
                                           SDL_AudioStreamCallback callback, void* userdata) {
    if (!spec) return nullptr;
    SDL_AudioSpec wanted = *spec;
    if (wanted.samples == 0) wanted.samples = 1024;
    // The stream exists before the device so the device thread always has it.
    SDL_AudioStream* stream = SDL_NewAudioStream(spec->format, spec->channels, spec->freq, spec->format,
                                                 spec->channels, spec->freq);
    if (!stream) return nullptr;
    Feed* feed = new Feed{stream, callback, userdata};
    wanted.callback = pull;
    wanted.userdata = feed;
    // No allowed changes: SDL converts to the device itself, so the stream keeps the caller's format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device == 0) {
        SDL_FreeAudioStream(stream);
        delete feed;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(s_mutex);
    s_bindings.push_back(Binding{stream, device, feed});
    return stream;
}

SDL_AudioDeviceID SDL_GetAudioStreamDevice(SDL_AudioStream* stream) { return device_of(stream); }

bool SDL_PutAudioStreamData(SDL_AudioStream* stream, const void* data, int length) {
    const SDL_AudioDeviceID device = device_of(stream);
    if (!device) return false;
    SDL_LockAudioDevice(device);  // recursive: the device thread's own callback may put
    const int rc = SDL_AudioStreamPut(stream, data, length);
    SDL_UnlockAudioDevice(device);
    return rc == 0;
}

int SDL_GetAudioStreamQueued(SDL_AudioStream* stream) {
    const SDL_AudioDeviceID device = device_of(stream);
    if (!device) return -1;
    SDL_LockAudioDevice(device);
    const int available = SDL_AudioStreamAvailable(stream);
    SDL_UnlockAudioDevice(device);
    return available;
}

bool SDL_ClearAudioStream(SDL_AudioStream* stream) {
    const SDL_AudioDeviceID device = device_of(stream);
    if (!device) return false;
    SDL_LockAudioDevice(device);
    SDL_AudioStreamClear(stream);
    SDL_UnlockAudioDevice(device);
    return true;
}

bool SDL_PauseAudioStreamDevice(SDL_AudioStream* stream) {
    const SDL_AudioDeviceID device = device_of(stream);
    if (device) SDL_PauseAudioDevice(device, 1);
    return device != 0;
}

bool SDL_ResumeAudioStreamDevice(SDL_AudioStream* stream) {
    const SDL_AudioDeviceID device = device_of(stream);
    if (device) SDL_PauseAudioDevice(device, 0);
    return device != 0;
}

bool SDL_LockAudioStream(SDL_AudioStream* stream) {
    const SDL_AudioDeviceID device = device_of(stream);
    if (device) SDL_LockAudioDevice(device);
    return device != 0;
}

bool SDL_UnlockAudioStream(SDL_AudioStream* stream) {
    const SDL_AudioDeviceID device = device_of(stream);
    if (device) SDL_UnlockAudioDevice(device);
    return device != 0;
}

void SDL_DestroyAudioStream(SDL_AudioStream* stream) {
    Binding gone{nullptr, 0, nullptr};
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        for (size_t i = 0; i < s_bindings.size(); ++i) {
            if (s_bindings[i].stream == stream) {
                gone = s_bindings[i];
                s_bindings.erase(s_bindings.begin() + long(i));
                break;
            }
        }
    }
    if (gone.device) SDL_CloseAudioDevice(gone.device);  // stops the device thread before the stream goes
    delete gone.feed;
    if (stream) SDL_FreeAudioStream(stream);
}
