// The player's settings.toml laid over the title's run values at start-up.
#pragma once

#include "frontend/startup/startup_state.h"

// Loads settings.toml with the run-only overrides, moves a file with a syntax error aside to ".bad",
// and applies the player's values, then the presentation environment overrides.
void load_and_apply_settings(StartupState& state);
// The settings' field-of-view scale over the run's, then PSX_GTE_FOV_SCALE over both.
void apply_fov_scale(const PSXZorvV4::UserSettings& s);
// The settings' low latency input, mouse sensitivity and mouse capture over the run's, when given.
void apply_input_feel(const PSXZorvV4::UserSettings& s);
// The settings' window, vsync, pipeline and interpolation choices over the run's, then the
// presentation environment overrides over both (the launcher's PLAY applies its choices this way).
void apply_presentation_choices(const PSXZorvV4::UserSettings& s);
// Hands the run's anti-deadzone, mouse capture and Select-shortcut switch to the input code and the
// hotkeys; called once the player's values lie over the title's.
void apply_player_input_values();
// PSX_GTE_FOV_SCALE's text as a scale: a number > 0 and <= 8 with nothing after it but blanks.
bool psx_projection_scale_parse(const char* text, double* scale);
