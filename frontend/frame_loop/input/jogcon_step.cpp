// Frame-loop JogCon force feedback: port 1's JogCon motor command played on player 1's wheel.
#include <cstdio>

#include "devices/input/pads/jogcon_haptics.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/input/input_step.h"

namespace {

// Off unless the player turns it on.
bool s_enabled = false;
bool s_invert = false;

// Opens the wheel's haptic device the first time the motor runs with this gamepad bound.
void open_once(PlayerInput& p) {
    JogconFfbState& f = p.ffb;
    if (!p.gamepad || f.open_tried) return;
    f.open_tried = true;
    if (psx_jogcon_haptic_open(&f.haptic, SDL_GetGamepadJoystick(p.gamepad))) {
        std::printf("psxzorv runtime: EXPERIMENTAL JogCon force feedback on slot %d (constant %s, spring %s)\n", 1,
                    f.haptic.constant_effect >= 0 ? "yes" : "no", f.haptic.spring_effect >= 0 ? "yes" : "no");
    }
}

}  // namespace

extern "C" void frame_jogcon_step(int trace) {
    PlayerInput& p = input_players()[0];
    JogconFfbState& f = p.ffb;
    const bool applies = s_enabled && sio_get_pad_analog(0) == 2;
    uint8_t command = 0, force = 0;
    if (applies) {
        sio_get_pad_jogcon_motor(0, &command, &force);
        open_once(p);
    }
    const PsxJogconFfb wanted = applies ? jogcon_ffb_command(command, force, s_invert) : PsxJogconFfb{0, 0};
    const bool changed = wanted.constant != f.last.constant || wanted.spring != f.last.spring;
    jogcon_ffb_frame(&f, psx_jogcon_haptic_backend(&f.haptic), applies, command, force, s_invert);
    if (trace && changed) {
        std::printf("psxzorv ffb: slot=%d jogcon cmd=%u strength=%u constant=%d spring=%u host=%s\n", 1,
                    unsigned(command), unsigned(force), int(wanted.constant), unsigned(wanted.spring),
                    f.haptic.device ? "wheel" : "none");
    }
}

extern "C" void psx_jogcon_ffb_set_player_enabled(int enabled) {
    const bool on = enabled != 0;
    if (on == s_enabled) return;
    s_enabled = on;
    JogconFfbState& f = input_players()[0].ffb;
    if (!on && f.haptic.device) {
        const JogconHapticBackend backend = psx_jogcon_haptic_backend(&f.haptic);
        if (backend.stop) backend.stop(backend.user);
        f.active = false;
        f.last = PsxJogconFfb{0, 0};
    }
    std::printf("psxzorv: EXPERIMENTAL JogCon wheel force feedback %s (player setting)\n", on ? "on" : "off");
}

extern "C" int psx_jogcon_ffb_player_enabled(void) { return s_enabled ? 1 : 0; }

extern "C" void frame_set_jogcon_ffb_invert(int invert) { s_invert = invert != 0; }

extern "C" void frame_jogcon_reset(void) {
    s_enabled = false;
    s_invert = false;
}
