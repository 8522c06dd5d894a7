// Controller presentation: a mod's policy that picks analog or digital presentation for a slot, and
// the d-pad and stick activity the policy is told about.
#include "devices/input/pads/controller_policy.h"

#include <cmath>
#include <cstdio>

#include "devices/input/host_input_state.h"
#include "devices/input/pads/any_controller.h"
#include "devices/input/input_config.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "devices/input/pads/pad_convert.h"

namespace {

struct PolicyEntry {
    PsxControllerPolicyFn policy = nullptr;
    uint32_t initial_mode = 1;
    bool config_capable = false;
};

PolicyEntry s_policy;

bool is_slot0(int slot) { return slot == 0; }

bool own_stick_active(const PlayerInput& p) {
    if (p.device != PLAYER_DEVICE_GAMEPAD || p.gamepad == nullptr) return false;
    const double x = SDL_GetGamepadAxis(p.gamepad, SDL_CONTROLLER_AXIS_LEFTX);
    const double y = SDL_GetGamepadAxis(p.gamepad, SDL_CONTROLLER_AXIS_LEFTY);
    return std::sqrt(x * x + y * y) > player_deadzone(p);
}

}  // namespace

extern "C" int psx_mod_set_controller_presentation_policy(uint32_t player, PsxControllerPolicyFn policy,
                                                          uint32_t initial_mode, uint32_t config_capable) {
    if (player != 0 || policy == nullptr || (initial_mode != 1 && initial_mode != 2)) {
        std::fprintf(stderr, "psxzorv: mod rejected controller-presentation policy (player %u, initial mode %u)\n",
                     player, initial_mode);
        return 0;
    }
    s_policy = PolicyEntry{policy, initial_mode, config_capable != 0};
    return 1;
}

bool controller_policy_installed(int slot) { return is_slot0(slot) && s_policy.policy != nullptr; }
bool controller_policy_config_capable(int slot) { return controller_policy_installed(slot) && s_policy.config_capable; }
int controller_mode_override(int slot) {
    const InputHostHooks& h = input_host_hooks();
    return is_slot0(slot) && h.controller_mode_override ? h.controller_mode_override() : -1;
}

void controller_policy_reset(void) { s_policy = PolicyEntry{}; }

int controller_policy_ask(int slot, int mode, bool stick_active, bool dpad_active, uint16_t buttons,
                          const uint8_t sticks[4]) {
    if (!controller_policy_installed(slot)) return mode;
    const uint32_t asked = mode == 2 ? 2 : 1;
    const PsxControllerPolicyQuery query{sizeof(PsxControllerPolicyQuery), uint32_t(slot + 1), uint32_t(slot),
                                         asked, asked, stick_active ? 1u : 0u, dpad_active ? 1u : 0u, buttons,
                                         {sticks[0], sticks[1], sticks[2], sticks[3]}};
    const uint32_t result = s_policy.policy(&query);
    if (result == 1 || result == 2) return int(result);
    std::fprintf(stderr, "psxzorv: mod controller policy returned invalid mode %u (player %u)\n", result,
                 uint32_t(slot + 1));
    return mode;
}

extern "C" int controller_policy_resolve_mode(int slot, int player_number, int mode, PadSources sources,
                                              const PlayerInput* player, uint16_t buttons, const uint8_t sticks[4]) {
    if (!controller_policy_installed(slot) || player == nullptr) return mode;
    const PlayerInput& p = *player;
    const bool stick = (sources.own_device && own_stick_active(p)) || (sources.any && any_controller_stick_active());
    bool dpad = sources.own_device && p.device == PLAYER_DEVICE_GAMEPAD &&
                controller_mapped_dpad_active(&p, p.gamepad, p.deadzone);
    if (!dpad && sources.any) dpad = any_controller_dpad_active();
    if (!dpad && sources.keyboard && input_window_focused()) {
        dpad = psx_keybinds_dpad_active(host_keyboard_state(), player_number) != 0;
    }
    return controller_policy_ask(slot, mode, stick, dpad, buttons, sticks);
}

extern "C" int controller_mapped_dpad_active(const PlayerInput* player, SDL_Gamepad* gamepad, int deadzone) {
    if (player == nullptr || gamepad == nullptr) return 0;
    const int dz = deadzone > 0 ? deadzone : input_default_deadzone();
    uint16_t word = 0xFFFF;
    for (const PsxButtonMap& slot : controller_map_for(*player)) {
        for (const MapSource& source : slot.sources) {
            bool active = false;
            if (source.kind == 1) {
                active = host_gamepad_button(gamepad, SDL_GamepadButton(source.index));
            } else if ((source.kind == 2 || source.kind == 3) && source.index > 3) {
                const int value = SDL_GetGamepadAxis(gamepad, SDL_GamepadAxis(source.index));
                active = source.kind == 2 ? value > dz : value < -dz;
            }
            if (active) {
                word &= uint16_t(~slot.mask);
                break;
            }
        }
    }
    return (word & 0x00F0) != 0x00F0 ? 1 : 0;
}
