// A mod's read of console port 1's digital buttons as the game resolved them, once per frame.
#include "frontend/frame_loop/input/mod_digital_pad.h"

#include "devices/input/pads/controller_policy.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/startup/config_steps/frontend_defaults.h"
#include "runtime/clock/host_frame.h"

namespace {

bool s_settings_applied = false;

bool debug_override_active() {
    const FrameLoopServices& s = *frame_services();
    return s.debug_input_override_active != nullptr && s.debug_input_override_active() != 0;
}

// Port 1 carries the host's own digital pad: nothing of a mod's or the front end's in between.
bool host_owns_port1() {
    return s_settings_applied && local_mouse_live(-1) && !psx_local_mouse_installed() && !sio_get_multitap() &&
           !mod_controller_source_present(0) && mod_pad_transform_initial_type(0) < 0 &&
           !controller_policy_installed(0) && mod_controller_mode_override() < 0;
}

}  // namespace

void mod_digital_pad_set_settings_applied(bool applied) { s_settings_applied = applied; }

extern "C" int psx_mod_read_digital_pad(int player, DEZEvuDigitalPadReader* reader, uint16_t initial,
                                        uint16_t* result) {
    if (reader == nullptr || result == nullptr || reader->struct_size != sizeof(DEZEvuDigitalPadReader)) return 0;
    if (frame_input_override_word() < 0 && !debug_override_active() && player == 0 && host_owns_port1()) {
        PSXResolvedDigitalPad pad;
        if (sio_get_resolved_digital_pad(0, &pad)) {
            return digital_pad_reader_read(&pad, reader, psx_host_frame_count(), initial, result);
        }
    }
    digital_pad_reader_reset(reader);
    return 0;
}
