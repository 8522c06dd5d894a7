// The one host audio stream: open, pause, queue, lock and close, on the SDL3-shaped layer.
// Every call but the open takes the device id and ignores it: they all act on the one stream.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef void (*PsxSdlAudioCallback)(void* userdata, uint8_t* buffer, int bytes);

struct PsxSdlAudioSpec {
    int32_t freq;
    int32_t format;  // SDL audio format; 0x8010 is signed 16-bit little-endian
    uint8_t channels;
    uint16_t buffer_frames;  // carried to the obtained record, not handed to SDL
    int32_t pull;            // the caller's note that it supplies `callback`
    PsxSdlAudioCallback callback;  // pull callback; null means push (queue) operation
    void* userdata;
};

// Opens the default playback device, paused. Returns its id, or 0 when `request` is null, a
// stream is already open or SDL refuses. `obtained` (optional) gets the requested rate, format,
// channels and buffer: the stream converts to the device itself.
uint32_t psx_sdl_audio_open(const PsxSdlAudioSpec* request, PsxSdlAudioSpec* obtained);
// 0 on success, -1 on failure or without a stream.
int psx_sdl_audio_resume(uint32_t device);
void psx_sdl_audio_set_paused(uint32_t device, int paused);
void psx_sdl_audio_close(uint32_t device);
void psx_sdl_audio_clear(uint32_t device);
// Bytes queued in the stream; 0 without a stream.
int psx_sdl_audio_queued_size(uint32_t device);
// 0 on success, -1 on failure or without a stream.
int psx_sdl_audio_queue(uint32_t device, const int16_t* data, int bytes);
// The stream's lock, which the pull callback runs under.
void psx_sdl_audio_lock(uint32_t device);
void psx_sdl_audio_unlock(uint32_t device);

}  // extern "C"
