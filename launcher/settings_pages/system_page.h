// The INPUT card (multitap, multitap analog, virtual stylus), the SYSTEM card (BIOS row, OpenBIOS,
// FMV optimisation) and the BIOS picker request.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct PickRequest;

void draw_input_controls(LauncherModel* model, const LauncherTheme* theme);
void draw_system_controls(LauncherModel* model, const LauncherTheme* theme);
// Asks the picker for one BIOS file; a chosen file goes to `launcher_model_request_bios_path`, a
// cancelled pick does nothing. `title` may be null or empty.
void request_bios_picker(LauncherModel* model, const char* title, bool from_wizard);
// The request `request_bios_picker` hands to the picker.
PickRequest bios_pick_request(LauncherModel* model, const char* title, bool from_wizard);
// The BIOS row's value when no file is chosen, for a platform id.
const char* system_bios_placeholder(const char* platform_id, bool openbios_offered);
// Whether "Optimize FMV Playback" can be pressed, and the tooltip it shows.
bool system_fmv_optimize_enabled(const LauncherModel* model, const char** tooltip);
