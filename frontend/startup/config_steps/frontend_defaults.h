// Front-end values that mods and the host pause stack reach: the controller-mode override and the
// pause-refusal probe that main installs first.
#pragma once

extern "C" {

// Sets the pad mode a mod asks for (1 digital, 2 analog) in place of the player's pad type; only
// player 0. Anything else prints "psxzorv: mod rejected controller-mode override (player %u, mode
// %u)" on standard error, changes nothing and gives 0; success gives 1.
int psx_mod_set_controller_mode_override(unsigned player, unsigned mode);

}  // extern "C"

// The mode a mod set, or -1 when none (the value at load).
int mod_controller_mode_override();
// Run start: no override.
void mod_controller_mode_override_reset();
// The host pause refuse probe: true while a netplay match is active. The reason is not used.
bool host_pause_refuse_netplay(const char* reason);
