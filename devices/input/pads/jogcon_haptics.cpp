// JogCon force feedback: the wheel's haptic device with a constant-force and a spring effect, the
// backend that plays and stops them, and the rule from the game's motor command to effect levels.
#include "devices/input/pads/jogcon_haptics.h"

#include <cstring>

namespace {

SDL_HapticEffect constant_effect(uint32_t length_ms, int16_t level) {
    SDL_HapticEffect e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_HAPTIC_CONSTANT;
    e.constant.direction.type = SDL_HAPTIC_CARTESIAN;
    e.constant.direction.dir[0] = 1;
    e.constant.length = length_ms;
    e.constant.level = level;
    return e;
}

SDL_HapticEffect spring_effect(uint32_t length_ms, int16_t level) {
    SDL_HapticEffect e;
    std::memset(&e, 0, sizeof e);
    e.type = SDL_HAPTIC_SPRING;
    e.condition.direction.type = SDL_HAPTIC_CARTESIAN;
    e.condition.length = length_ms;
    e.condition.right_sat[0] = 0xFFFF;
    e.condition.left_sat[0] = 0xFFFF;
    e.condition.right_coeff[0] = level;
    e.condition.left_coeff[0] = level;
    return e;
}

// Updates one effect and runs it once for a non-zero level; stops it for zero.
void play_effect(SDL_Haptic* device, int id, const SDL_HapticEffect& effect, int16_t level) {
    if (id < 0) return;
    if (level == 0) {
        SDL_StopHapticEffect(device, id);
        return;
    }
    if (SDL_UpdateHapticEffect(device, id, &effect)) SDL_RunHapticEffect(device, id, 1);
}

void ffb_play(void* user, const PsxJogconFfb* command, uint32_t length_ms) {
    JogconHaptic* state = static_cast<JogconHaptic*>(user);
    if (state == nullptr || command == nullptr || state->device == nullptr) return;
    play_effect(state->device, state->constant_effect, constant_effect(length_ms, command->constant),
                command->constant);
    play_effect(state->device, state->spring_effect, spring_effect(length_ms, command->spring), command->spring);
}

void ffb_stop(void* user) {
    JogconHaptic* state = static_cast<JogconHaptic*>(user);
    if (state != nullptr && state->device != nullptr) SDL_StopHapticEffects(state->device);
}

}  // namespace

extern "C" int psx_jogcon_haptic_open(JogconHaptic* state, SDL_Joystick* joystick) {
    if (state == nullptr) return 0;
    *state = JogconHaptic{};
    if (joystick == nullptr) return 0;
    if (SDL_WasInit(SDL_INIT_HAPTIC) == 0 && SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return 0;
    SDL_Haptic* device = SDL_OpenHapticFromJoystick(joystick);
    if (device == nullptr) return 0;
    const Uint32 features = SDL_GetHapticFeatures(device);
    if (features & SDL_HAPTIC_CONSTANT) {
        const SDL_HapticEffect e = constant_effect(kJogconEffectMs, 0);
        state->constant_effect = SDL_CreateHapticEffect(device, &e);
    }
    if (features & SDL_HAPTIC_SPRING) {
        const SDL_HapticEffect e = spring_effect(kJogconEffectMs, 0);
        state->spring_effect = SDL_CreateHapticEffect(device, &e);
    }
    if (state->constant_effect < 0 && state->spring_effect < 0) {
        SDL_CloseHaptic(device);
        *state = JogconHaptic{};
        return 0;
    }
    state->device = device;
    return 1;
}

extern "C" void psx_jogcon_haptic_close(JogconHaptic* state) {
    if (state == nullptr) return;
    if (state->device != nullptr) {
        SDL_StopHapticEffects(state->device);
        SDL_CloseHaptic(state->device);
    }
    *state = JogconHaptic{};
}

extern "C" JogconHapticBackend psx_jogcon_haptic_backend(JogconHaptic* state) {
    return JogconHapticBackend{state, ffb_play, ffb_stop};
}

PsxJogconFfb jogcon_ffb_command(uint8_t command, uint8_t force, bool invert) {
    const int cmd = command & 0x0F;
    const int strength = force & 0x0F;
    if (cmd == 0 || strength == 0) return PsxJogconFfb{0, 0};
    const int magnitude = strength * 32767 / 15;
    if (cmd == 1 || cmd == 2) {
        int constant = cmd == 1 ? magnitude : -magnitude;
        if (invert) constant = -constant;
        return PsxJogconFfb{int16_t(constant), 0};
    }
    return PsxJogconFfb{0, int16_t(magnitude)};
}

void jogcon_ffb_frame(JogconFfbState* state, const JogconHapticBackend& backend, bool applies, uint8_t command,
                      uint8_t force, bool invert) {
    const PsxJogconFfb wanted = applies ? jogcon_ffb_command(command, force, invert) : PsxJogconFfb{0, 0};
    if (wanted.constant == 0 && wanted.spring == 0) {
        if (state->active && backend.stop) backend.stop(backend.user);
        state->active = false;
    } else {
        if (backend.play) backend.play(backend.user, &wanted, kJogconEffectMs);
        state->active = true;
    }
    state->last = wanted;
}
