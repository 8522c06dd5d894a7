// Controller presentation: a mod's policy that picks analog or digital presentation for a slot, and
// the d-pad and stick activity the policy is told about.
#pragma once

#include <cstdint>

#include "devices/input/pads/player_devices.h"
#include "platform/sdl/sdl3.h"

extern "C" {

// What the policy is asked with; every field 32 bits.
struct PsxControllerPolicyQuery {
    uint32_t struct_size;  // 48
    uint32_t player;       // slot + 1
    uint32_t slot;
    uint32_t requested_mode;
    uint32_t default_mode;
    uint32_t stick_active;
    uint32_t dpad_active;
    uint32_t buttons;
    uint32_t sticks[4];
};
static_assert(sizeof(PsxControllerPolicyQuery) == 48, "the policy query is 48 bytes");

// The mode to present: 1 analog or 2 digital; anything else is refused.
typedef uint32_t (*PsxControllerPolicyFn)(const PsxControllerPolicyQuery* query);

// Which host sources feed a slot: the player's own device, the keyboard bindings, any controller.
struct PadSources {
    uint8_t own_device;
    uint8_t keyboard;
    uint8_t any;
};

// Installs the presentation policy of player 0 (slot 0); initial mode 1 or 2. Returns 1, or logs the
// refusal and returns 0.
int psx_mod_set_controller_presentation_policy(uint32_t player, PsxControllerPolicyFn policy, uint32_t initial_mode,
                                               uint32_t config_capable);

// The mode to present for `slot`: the policy's 1 or 2, else the incoming mode.
int controller_policy_resolve_mode(int slot, int player_number, int mode, PadSources sources,
                                   const PlayerInput* player, uint16_t buttons, const uint8_t sticks[4]);
// Whether a mapped source of a d-pad direction is active on `gamepad` (dead zone 0 or less: the
// shared default). Stick-axis sources do not count.
int controller_mapped_dpad_active(const PlayerInput* player, SDL_Gamepad* gamepad, int deadzone);

}  // extern "C"

// Asks the slot's policy with the given activity; the incoming mode when none is installed or its
// answer is invalid (logged).
int controller_policy_ask(int slot, int mode, bool stick_active, bool dpad_active, uint16_t buttons,
                          const uint8_t sticks[4]);
bool controller_policy_installed(int slot);
// The installed policy's config-capable flag.
bool controller_policy_config_capable(int slot);
// The mod's mode override of `slot` (the front end keeps it), -1 when none.
int controller_mode_override(int slot);
// No policy (initial mode 1): the start of each game run.
void controller_policy_reset(void);
