// Host input back to its start state: bindings, mappings, player records, guard, sampling and the
// mods' pad hooks (tests).
#include "devices/input/host_input_reset.h"

#include "devices/input/pads/any_controller.h"
#include "devices/input/pads/controller_policy.h"
#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_input_state.h"
#include "devices/input/input_config.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "devices/input/pads/pad_capture.h"
#include "devices/input/pads/pad_convert.h"
#include "devices/input/pads/pad_sampling.h"
#include "devices/input/pads/player_devices.h"

namespace {

// No mod hook, and no released frame owed for one removed before.
void clear_mod_pad_hooks() {
    mod_controller_source_reset();
    mod_controller_source_begin_frame();
    DEZEvuControllerState state;
    mod_controller_source_sample(0, &state, nullptr);
    mod_controller_source_begin_frame();
    mod_pad_transform_reset();
    const DEZEvuPadFrame frame{};
    DEZEvuPadOutput output;
    mod_pad_transform_run(0, &frame, nullptr, &output);
}

}  // namespace

void host_input_reset(void) {
    host_input_state_reset();
    input_players_reset();
    keybinds_reset();
    for (PsxButtonMap& slot : gamepad_default_map()) slot.sources.clear();
    gamepad_device_maps().clear();
    input_set_default_deadzone(3277);
    pad_convert_reset();
    steam_desktop_echo_reset();
    pad_sampling_reset();
    controller_policy_reset();
    clear_mod_pad_hooks();
    dev_any_input_reset();
    psx_local_mouse_clear();
    input_set_host_hooks(nullptr);
}
