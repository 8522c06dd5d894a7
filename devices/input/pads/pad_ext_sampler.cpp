// The per-vblank sampler's callbacks of the pad-extension chain: local capture, the savestate
// guard, the mod controller source (a released pad when it goes away), trigger extras, the mod pad
// transform and the local mouse.
#include "devices/input/pads/any_controller.h"
#include "devices/input/pads/controller_policy.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/pad_ext.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"

namespace {

int pad_ext_guard_active(void*) { return savestate_input_guard_active(); }

int pad_ext_capture_local(void*, int slot, PsxNetPad* pad, int neutral) {
    return capture_pad_slot_view(slot, pad, neutral != 0, false);
}

int pad_ext_source_sample(void*, int slot, DEZEvuControllerState* state, int* released) {
    return mod_controller_source_sample(slot, state, released);
}

void pad_ext_source_release(void*, int slot, PsxNetPad* pad) {
    assert_sio_pad_profile(slot, slot == 0 ? dev_any_input_enabled() : 0);
    *pad = PsxNetPad{0xFFFF, {0x80, 0x80, 0x80, 0x80}, uint8_t(sio_get_pad_analog(slot) == 1 ? 1 : 0), 1};
}

// A mod source's state as the slot's pad, presented as the player's (or the mod's override) mode
// through the presentation policy; digital for a digital state or behind a digital multitap.
void pad_ext_source_resolve(void*, int slot, const DEZEvuControllerState* state, int guard, PsxNetPad* pad) {
    const uint8_t sticks[4] = {uint8_t(state->left_x), uint8_t(state->left_y), uint8_t(state->right_x),
                               uint8_t(state->right_y)};
    *pad = PsxNetPad{uint16_t(state->buttons), {sticks[0], sticks[1], sticks[2], sticks[3]},
                     uint8_t(state->analog ? 1 : 0), 0};
    if (!mod_controller_source_connected(slot)) {
        sio_set_pad_connected(slot, 0);
        return;
    }
    pad->present = 1;
    const PlayerInput& p = input_players()[slot];
    const bool digital_tap = sio_pad_on_multitap(slot) && !sio_get_multitap_analog();
    int mode = p.pad_mode;
    if (controller_mode_override(slot) > 0) mode = controller_mode_override(slot);
    if (digital_tap || !state->analog) mode = PAD_MODE_DIGITAL;
    mode = controller_policy_resolve_mode(slot, slot + 1, mode, capture_pad_sources(slot), &p, pad->buttons, sticks);
    pad->type = !digital_tap && state->analog && mode == PAD_MODE_ANALOG ? 1 : 0;
    if (pad->type == 0) pad->sticks[0] = pad->sticks[1] = pad->sticks[2] = pad->sticks[3] = 0x80;
    if (guard) {
        pad->buttons = 0xFFFF;
        pad->sticks[0] = pad->sticks[1] = pad->sticks[2] = pad->sticks[3] = 0x80;
    }
    sio_set_pad_connected(slot, 1);
    sio_set_pad_config_capable(slot, controller_policy_installed(slot) ? controller_policy_config_capable(slot)
                                                                       : mode != PAD_MODE_DIGITAL);
}

void pad_ext_mouse_reset(void*) { psx_local_mouse_reset(); }

void pad_ext_mouse_fold(void*, int present, int type, uint16_t buttons, uint8_t* right_x, uint8_t* right_y) {
    psx_local_mouse_pad(present != 0, type != 0, buttons, right_x, right_y);
}

void pad_ext_host_extras(void*, int slot, uint32_t* flags, uint32_t* left, uint32_t* right) {
    *flags = *left = *right = 0;
    const PlayerInput& p = input_players()[0];
    if (slot != 0 || p.device != PLAYER_DEVICE_GAMEPAD || p.gamepad == nullptr) return;
    *flags = 1;
    if (SDL_GamepadHasAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT)) {
        *flags |= 2;
        *left = trigger_byte(SDL_GetGamepadAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    }
    if (SDL_GamepadHasAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT)) {
        *flags |= 4;
        *right = trigger_byte(SDL_GetGamepadAxis(p.gamepad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    }
}

int pad_ext_pad_transform(void*, int slot, const DEZEvuPadFrame* frame, const DEZEvuPadOutput* proposed,
                          DEZEvuPadOutput* output) {
    return mod_pad_transform_run(slot, frame, proposed, output);
}

int pad_ext_host_pad(void*, int slot, uint16_t* buttons, uint8_t sticks[4]) {
    if (slot != 0) return 0;
    PsxNetPad pad;
    if (!capture_pad_slot_view(0, &pad, false, true)) return 0;
    *buttons = pad.buttons;
    for (int i = 0; i < 4; ++i) sticks[i] = pad.sticks[i];
    return 1;
}

}  // namespace

const PadExtOps& pad_ext_sampler_ops(void) {
    static const PadExtOps ops = {
        nullptr,
        pad_ext_guard_active,
        pad_ext_capture_local,
        pad_ext_source_sample,
        pad_ext_source_release,
        pad_ext_source_resolve,
        pad_ext_mouse_reset,
        pad_ext_mouse_fold,
        pad_ext_host_extras,
        pad_ext_pad_transform,
        pad_ext_host_pad,
    };
    return ops;
}
