// The pad-extension chain: the fixed sequence of steps that makes one slot's pad for a frame.
#include "devices/input/pads/pad_ext.h"

extern "C" int pad_ext_live(const PadExtLiveness* liveness) {
    if (liveness == nullptr) return 0;
    for (const uint32_t c : liveness->conditions) {
        if (c != 0) return 0;
    }
    return 1;
}

extern "C" int pad_ext_resolve(const PadExtOps* ops, int slot, PsxNetPad* pad) {
    if (ops == nullptr || pad == nullptr) return 0;
    void* user = ops->user;
    const int guard = ops->guard_active ? ops->guard_active(user) : 0;
    DEZEvuControllerState state{};
    int released = 0;
    const bool sourced = ops->source_sample && ops->source_sample(user, slot, &state, &released);
    if (sourced && released) {
        ops->source_release(user, slot, pad);
        if (slot == 0) ops->mouse_reset(user);
        return 1;
    }
    if (sourced) {
        PsxNetPad local;
        const bool captured = ops->capture_local(user, slot, &local, guard) != 0;
        // Both words are active low: a press from either side counts.
        state.buttons = captured ? (state.buttons & local.buttons) : state.buttons;
        ops->source_resolve(user, slot, &state, guard, pad);
    } else if (!ops->capture_local(user, slot, pad, guard)) {
        if (slot == 0) ops->mouse_reset(user);
        return 0;
    }
    if (ops->pad_transform) {
        DEZEvuPadFrame frame{sizeof(DEZEvuPadFrame), uint32_t(slot), pad->buttons,
                             {pad->sticks[0], pad->sticks[1], pad->sticks[2], pad->sticks[3]},
                             pad->type, 0, 0, 0};
        const DEZEvuPadOutput proposed{sizeof(DEZEvuPadOutput), pad->buttons, pad->type,
                                       {pad->sticks[0], pad->sticks[1], pad->sticks[2], pad->sticks[3]},
                                       0, 0, 0};
        if (!sourced && !guard && pad->type == 0 && ops->host_pad) {
            uint16_t buttons = 0xFFFF;
            uint8_t sticks[4] = {0x80, 0x80, 0x80, 0x80};
            if (ops->host_pad(user, slot, &buttons, sticks)) {
                frame.buttons = buttons;
                for (int i = 0; i < 4; ++i) frame.sticks[i] = sticks[i];
            }
        }
        if (ops->host_extras) ops->host_extras(user, slot, &frame.host_flags, &frame.left_trigger, &frame.right_trigger);
        if (sourced) frame.host_flags |= 8;
        if (guard) frame.left_trigger = frame.right_trigger = 0;
        DEZEvuPadOutput output = proposed;
        if (ops->pad_transform(user, slot, &frame, &proposed, &output)) {
            if (guard) {
                for (uint32_t& s : output.sticks) s = 0x80;
                output.negcon_i = output.negcon_ii = output.negcon_l = 0;
                pad->buttons = 0xFFFF;
            } else {
                pad->buttons = uint16_t(output.buttons);
            }
            pad->type = uint8_t(output.type);
            if (pad->type == 0) {
                for (uint8_t& s : pad->sticks) s = 0x80;
            } else if (pad->type == 3) {
                pad->sticks[0] = uint8_t(output.sticks[0]);
                pad->sticks[1] = uint8_t(output.negcon_l);
                pad->sticks[2] = uint8_t(output.negcon_i);
                pad->sticks[3] = uint8_t(output.negcon_ii);
            } else {
                for (int i = 0; i < 4; ++i) pad->sticks[i] = uint8_t(output.sticks[i]);
            }
        }
    }
    if (slot == 1) return 1;
    if (guard || pad->type == 3) {
        ops->mouse_reset(user);
    } else {
        ops->mouse_fold(user, pad->present, pad->type, pad->buttons, &pad->sticks[2], &pad->sticks[3]);
    }
    return 1;
}
