// The pad-extension chain: the fixed sequence of steps that makes one slot's pad for a frame from
// the local devices, a mod's controller source and pad transform, and the local mouse.
#pragma once

#include <cstdint>

#include "devices/input/pads/pad_capture.h"

extern "C" {

// A mod controller source's state: buttons (active low, upper 16 bits 0), four stick bytes, analog.
struct DEZEvuControllerState {
    uint32_t struct_size;  // 28
    uint32_t buttons;
    uint32_t left_x, left_y, right_x, right_y;
    uint32_t analog;
};
static_assert(sizeof(DEZEvuControllerState) == 28, "DEZEvuControllerState is 28 bytes");

// What a pad transform sees: host flags bit 0 open gamepad, 1 left-trigger axis, 2 right-trigger
// axis, 3 the pad came from a mod controller source.
struct DEZEvuPadFrame {
    uint32_t struct_size;  // 44
    uint32_t slot;
    uint32_t buttons;
    uint32_t sticks[4];
    uint32_t type;
    uint32_t host_flags;
    uint32_t left_trigger;
    uint32_t right_trigger;
};
static_assert(sizeof(DEZEvuPadFrame) == 44, "DEZEvuPadFrame is 44 bytes");

struct DEZEvuPadOutput {
    uint32_t struct_size;  // 40
    uint32_t buttons;
    uint32_t type;
    uint32_t sticks[4];
    uint32_t negcon_i;
    uint32_t negcon_ii;
    uint32_t negcon_l;
};
static_assert(sizeof(DEZEvuPadOutput) == 40, "DEZEvuPadOutput is 40 bytes");

// The chain's work, user data first to every callback. Any entry may be empty except capture
// local, source release, source resolve, mouse reset and mouse fold.
struct PadExtOps {
    void* user;
    int (*guard_active)(void* user);
    int (*capture_local)(void* user, int slot, PsxNetPad* pad, int neutral);
    int (*source_sample)(void* user, int slot, DEZEvuControllerState* state, int* released);
    void (*source_release)(void* user, int slot, PsxNetPad* pad);
    void (*source_resolve)(void* user, int slot, const DEZEvuControllerState* state, int guard, PsxNetPad* pad);
    void (*mouse_reset)(void* user);
    void (*mouse_fold)(void* user, int present, int type, uint16_t buttons, uint8_t* right_x, uint8_t* right_y);
    void (*host_extras)(void* user, int slot, uint32_t* flags, uint32_t* left_trigger, uint32_t* right_trigger);
    int (*pad_transform)(void* user, int slot, const DEZEvuPadFrame* frame, const DEZEvuPadOutput* proposed,
                         DEZEvuPadOutput* output);
    int (*host_pad)(void* user, int slot, uint16_t* buttons, uint8_t sticks[4]);
};

// Host input is live only when all eleven conditions are 0: an input override, headless, netplay,
// netplay resimulating, self-check lock, self-check resimulating, a mod render pass, the savestate
// menu, the rewind overlay, the savestate input guard, the host UI capturing input.
struct PadExtLiveness {
    uint32_t conditions[11];
};

// Makes `slot`'s pad; 1 when delivered, 0 when the slot has no input this frame.
int pad_ext_resolve(const PadExtOps* ops, int slot, PsxNetPad* pad);
// 1 when every condition is 0; 0 for a null record.
int pad_ext_live(const PadExtLiveness* liveness);

}  // extern "C"

// The sampler's table: its ten callbacks with null user data.
const PadExtOps& pad_ext_sampler_ops(void);
