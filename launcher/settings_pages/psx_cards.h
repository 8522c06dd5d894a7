// The cards of the PS1 settings page's Display tab: DISPLAY, IMAGE QUALITY, DYNAMIC RESOLUTION with
// PGXP, PGXP CPU / CULLING, PRESENTATION and CRT FILTER; and the internal-resolution choices.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;
struct ZorvLauncherCModChoice;
struct ZorvLauncherCModFeature;

void psx_display_card(LauncherModel* model, const LauncherTheme* theme);
void psx_image_quality_card(LauncherModel* model, const LauncherTheme* theme);
void psx_pgxp_card(LauncherModel* model, const LauncherTheme* theme);
void psx_pgxp_cpu_card(LauncherModel* model, const LauncherTheme* theme);
void psx_presentation_card(LauncherModel* model, const LauncherTheme* theme);
void psx_crt_card(LauncherModel* model, const LauncherTheme* theme);
// A resolution choice's text: its label (else value), with the screen height of a named scale
// ("6x (1440p)"); at most 159 characters.
void psx_ir_choice_text(const ZorvLauncherCModChoice* choice, char* out, size_t size);
// Whether the internal-resolution row lists a choice: the named heights only while current.
bool psx_ir_choice_listed(const char* value, const char* current);
// Switches the internal-resolution feature on at "1x" when it is off and mods can be edited; the
// local copy is marked enabled on success, a refusal goes to the mod status text.
void psx_ir_switch_on(LauncherModel* model, ZorvLauncherCModFeature* feature);
