// Front-end values that mods and the host pause stack reach: the controller-mode override and the
// pause-refusal probe that main installs first.
#include "frontend/startup/config_steps/frontend_defaults.h"

#include <cstdio>

namespace {

int s_controller_mode_override = -1;

}  // namespace

extern "C" int psx_mod_set_controller_mode_override(unsigned player, unsigned mode) {
    if (player != 0 || (mode != 1 && mode != 2)) {
        std::fprintf(stderr, "psxzorv: mod rejected controller-mode override (player %u, mode %u)\n", player, mode);
        return 0;
    }
    s_controller_mode_override = static_cast<int>(mode);
    return 1;
}

int mod_controller_mode_override() { return s_controller_mode_override; }
void mod_controller_mode_override_reset() { s_controller_mode_override = -1; }

bool host_pause_refuse_netplay(const char* /*reason*/) {
    // This build carries no netplay library, so no match is ever active.
    return false;
}
