// The title's presentation, host-look and controller values as run values at start-up.
#pragma once

#include "config/game_toml/game_config.h"

// [video] and [audio] values for the renderer choice, the window and the frame loop.
void apply_title_presentation(const PSXZorvV4::GameConfig& config);
// present_thread, vsync, frame interpolation and the FMV-skip values.
void apply_title_present_values(const PSXZorvV4::RuntimeConfig& runtime);
// The values session_host_look applies at start.
void apply_title_host_look(const PSXZorvV4::RuntimeConfig& runtime);
// [controller]: FMV skip, JogCon feedback, shortcuts, pad mode and device, dead zones, multitap.
void apply_title_controller(const PSXZorvV4::RuntimeConfig& runtime);
