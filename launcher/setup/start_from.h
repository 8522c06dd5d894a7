// Start-from entries: the scan of the saves folder for save states and replays of the game last
// played, and the hand-over of the player's choice to the game run through the environment.
#pragma once

#include <cstdint>

#include "launcher/model/start_list.h"

struct LauncherModel;

struct LauncherStartVars {
    const char* slot_name;  // "PSX_LOAD_SLOT"
    char slot_value[512];
    const char* replay_name;  // "PSX_REPLAY_FILE"
    char replay_value[512];
};

// Reads this build's identity from `folder`/overlay_codegen_hash.h.
bool psx_start_codegen_hash(const char* folder, uint32_t* value);
// Scans `saves_folder` into at most `capacity` entries (savestates first, then replays, each newest
// first); the status may be null.
int psx_start_scan(const char* saves_folder, const char* program_folder, LauncherStartEntry* out, int capacity,
                   LauncherStartStatus* status);
// When the model offers start-from: scans (saves folder null: program folder + "saves") into the model.
void psx_start_from_load(LauncherModel* m, const char* program_folder, const char* saves_folder);
// The two variables of the chosen entry; both values empty when suppressed or nothing is chosen.
void psx_start_from_vars(const LauncherModel* m, int suppress, LauncherStartVars* out);
// Sets the variables of the choice; removes those this function set earlier and no longer applies.
void psx_start_from_apply(const LauncherModel* m, int suppress);
