// The PS1 picture presets Faithful and Best: fifteen option values over the enhancement packages
// and the runtime settings, four feature switches and five launcher settings, applied at once and
// recognised in the current configuration.
#pragma once

#include <string>

struct LauncherModel;
struct LauncherTheme;

enum class PsxPresetState { Custom, Faithful, Best };

struct PsxPresetRow {
    const char* package;
    const char* feature;
    const char* option;
    const char* faithful;
    const char* best;
};
extern const PsxPresetRow kPsxPreset[15];

// True when every row's option and the four features exist, can be changed now, and every choice
// list holds both presets' values.
bool psx_preset_available(const LauncherModel* model);
// Applies Faithful (best false) or Best; stops at the first refusal, whose text goes to the mod
// status text (earlier writes stay).
void psx_apply_preset(LauncherModel* model, bool best);
// What the last preset switched off of the player's own (PGXP, the CRT filter), while it stays off:
// the sentence under the row; empty when nothing is to be said.
std::string psx_preset_note(const LauncherModel* model);
// Which preset the current configuration equals.
PsxPresetState psx_preset_state(const LauncherModel* model);
// The "Picture preset" row at the top of the Display tab.
void draw_psx_preset_row(LauncherModel* model, const LauncherTheme* theme);
