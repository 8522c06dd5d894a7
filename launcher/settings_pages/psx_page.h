// The PS1 settings page: the General and Display tabs built from the runtime's player settings
// ("psx.runtime.settings") and the built-in enhancement packages, with the picture presets and the
// launcher's own audio, system and input cards.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;
struct ZorvLauncherCModChoice;
struct ZorvLauncherCModFeature;

// The card an option of the runtime settings goes to: "Audio", "Input", "Picture", "Display",
// "System", "Image" or "Effects".
const char* psx_option_group(const char* option_id);
// True for the options shown under a card's "Advanced" header.
bool psx_option_advanced(const char* option_id);
// A resolution choice's text: its label (else value), with the screen height of a named scale
// ("6x (1440p)"); at most 159 characters.
void psx_ir_choice_text(const ZorvLauncherCModChoice* choice, char* out, size_t size);
// Whether the internal-resolution row lists a choice: the named heights only while current.
bool psx_ir_choice_listed(const char* value, const char* current);
// Switches the internal-resolution feature on at "1x" when it is off and mods can be edited; the
// local copy is marked enabled on success, a refusal goes to the mod status text.
void psx_ir_switch_on(LauncherModel* model, ZorvLauncherCModFeature* feature);
// The General tab's column count for a width.
int psx_general_columns(float width, bool input_card);
// Draws tab 0 (General), 1 (Display) or, for any other value, the hotkeys panel.
void draw_psx_settings_page(LauncherModel* model, const LauncherTheme* theme, int tab);
