// The SDL3-shaped layer on SDL2: renderer calls, read-back, gamepads without devices, events
// and the device-bound audio stream, on SDL's dummy video and audio drivers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/sdl/sdl3.h"

namespace sdl3_layer_test {

namespace {

class Sdl3Layer : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD), 0) << SDL_GetError();
    }
    void TearDown() override {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_GAMEPAD);
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("SDL_AUDIODRIVER");
    }
};

TEST_F(Sdl3Layer, RendererLogicalPresentationAndReadBack) {
    SDL_Window* window = SDL_CreateWindow("layer", 320, 240, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    EXPECT_NE(SDL_GetDisplayForWindow(window), 0u);
    SDL_Renderer* renderer = SDL_CreateRenderer(window, "software");
    ASSERT_NE(renderer, nullptr) << SDL_GetError();
    int w = 0, h = 0;
    ASSERT_TRUE(SDL_GetRenderOutputSize(renderer, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    ASSERT_TRUE(SDL_SetRenderLogicalPresentation(renderer, 640, 480, SDL_LOGICAL_PRESENTATION_LETTERBOX));
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    ASSERT_TRUE(SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);

    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 2, 1);
    ASSERT_NE(texture, nullptr);
    const uint32_t pixels[2] = {0xFFFF0000u, 0xFF0000FFu};
    SDL_UpdateTexture(texture, nullptr, pixels, 8);
    int tw = 0, th = 0;
    ASSERT_EQ(SDL_QueryTexture(texture, nullptr, nullptr, &tw, &th), 0);
    EXPECT_EQ(tw, 2);
    SDL_SetTextureScaleMode(texture, SDL_SCALEMODE_NEAREST);
    const SDL_FRect source = {1, 0, 1, 1};
    EXPECT_TRUE(SDL_RenderTexture(renderer, texture, &source, nullptr));
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(read, nullptr) << SDL_GetError();
    EXPECT_EQ(read->w, 320);
    SDL_Surface* rgb = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(rgb, nullptr);
    const uint8_t* p = static_cast<uint8_t*>(rgb->pixels) + rgb->pitch * 100 + 3 * 100;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{0, 0, 255})) << "the source rectangle's blue";
    SDL_DestroySurface(rgb);
    SDL_DestroySurface(read);
    EXPECT_EQ(SDL_ConvertSurface(nullptr, SDL_PIXELFORMAT_RGB24), nullptr);
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}

TEST_F(Sdl3Layer, GamepadsWithoutDevices) {
    EXPECT_EQ(SDL_OpenGamepad(12345), nullptr);
    EXPECT_FALSE(SDL_GamepadConnected(nullptr));
    EXPECT_FALSE(SDL_GetGamepadButton(nullptr, SDL_GAMEPAD_BUTTON_BACK));
    EXPECT_FALSE(SDL_RumbleGamepad(nullptr, 1, 1, 100));
    EXPECT_EQ(SDL_GAMEPAD_BUTTON_MISC1, 15);
    EXPECT_EQ(SDL_GAMEPAD_BUTTON_LEFT_STICK, 7);
}

TEST_F(Sdl3Layer, KeyEventFieldsAndGamepadEventIds) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.keysym.sym = SDLK_F5;
    e.key.keysym.scancode = SDL_SCANCODE_F5;
    e.key.keysym.mod = KMOD_LSHIFT;
    e.key.repeat = 1;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    SDL_Event got{};
    while (SDL_PollEvent(&got) && got.type != SDL_EVENT_KEY_DOWN) {
    }
    ASSERT_EQ(got.type, uint32_t(SDL_EVENT_KEY_DOWN));
    EXPECT_EQ(sdl_event_key(got), SDLK_F5);
    EXPECT_EQ(sdl_event_scancode(got), SDL_SCANCODE_F5);
    EXPECT_TRUE(sdl_event_mod(got) & SDL_KMOD_SHIFT);
    EXPECT_TRUE(sdl_event_repeat(got));
    SDL_Event removed{};
    removed.type = SDL_EVENT_GAMEPAD_REMOVED;
    removed.cdevice.which = 42;
    EXPECT_EQ(sdl_event_gamepad_id(removed), 42);
}

TEST_F(Sdl3Layer, AudioStreamQueuesClearsAndCloses) {
    SDL_AudioSpec spec{};
    spec.freq = 44100;
    spec.format = AUDIO_S16SYS;
    spec.channels = 2;
    SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    ASSERT_NE(stream, nullptr) << SDL_GetError();
    std::vector<int16_t> frames(2 * 1000, 1000);
    ASSERT_TRUE(SDL_PutAudioStreamData(stream, frames.data(), int(frames.size() * 2)));
    EXPECT_EQ(SDL_GetAudioStreamQueued(stream), 4000) << "the device starts paused";
    ASSERT_TRUE(SDL_LockAudioStream(stream));
    ASSERT_TRUE(SDL_UnlockAudioStream(stream));
    ASSERT_TRUE(SDL_ClearAudioStream(stream));
    EXPECT_EQ(SDL_GetAudioStreamQueued(stream), 0);
    EXPECT_TRUE(SDL_ResumeAudioStreamDevice(stream));
    EXPECT_TRUE(SDL_PauseAudioStreamDevice(stream));
    SDL_DestroyAudioStream(stream);
    EXPECT_EQ(SDL_GetAudioStreamQueued(stream), -1) << "a closed stream is unknown";
    EXPECT_FALSE(SDL_PutAudioStreamData(stream, frames.data(), 4));
    EXPECT_EQ(SDL_OpenAudioDeviceStream(0, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace

namespace {

// The data callback of a stream: counts the bytes it was asked for and puts that many.
std::atomic<int> g_asked{0};
std::atomic<int> g_calls{0};
void SDLCALL feed(void* userdata, SDL_AudioStream* stream, int additional, int total) {
    EXPECT_EQ(userdata, &g_calls);
    EXPECT_EQ(additional, total);
    EXPECT_GT(additional, 0);
    std::vector<uint8_t> bytes(size_t(additional), 0x11);
    // Putting from the callback runs under the device lock that SDL already holds.
    EXPECT_TRUE(SDL_PutAudioStreamData(stream, bytes.data(), additional));
    g_asked += additional;
    ++g_calls;
}

TEST_F(Sdl3Layer, AudioStreamAsksItsDataCallbackForWhatTheDeviceMisses) {
    g_asked = 0;
    g_calls = 0;
    SDL_AudioSpec spec{};
    spec.freq = 44100;
    spec.format = AUDIO_S16SYS;
    spec.channels = 2;
    SDL_AudioStream* stream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, feed, &g_calls);
    ASSERT_NE(stream, nullptr) << SDL_GetError();
    EXPECT_NE(SDL_GetAudioStreamDevice(stream), 0u);
    ASSERT_TRUE(SDL_ResumeAudioStreamDevice(stream));
    for (int i = 0; i < 500 && g_calls < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The emulation side locks the stream while the device thread may be inside the callback.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(SDL_LockAudioStream(stream));
        ASSERT_TRUE(SDL_UnlockAudioStream(stream));
        EXPECT_GE(SDL_GetAudioStreamQueued(stream), 0);
    }
    SDL_DestroyAudioStream(stream);
    EXPECT_GE(g_calls.load(), 3);
    EXPECT_EQ(g_asked.load() % 4, 0) << "whole stereo frames";
    EXPECT_EQ(SDL_GetAudioStreamDevice(stream), 0u);
}

}  // namespace

}  // namespace sdl3_layer_test
