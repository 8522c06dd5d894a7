// The start-from list the model keeps: save states and replays the game can start from instead of
// power-on, the player's choice among them and what that choice hands to the game run.
#pragma once

#include <cstddef>
#include <cstdint>

struct LauncherModel;

extern "C" {

struct LauncherStartEntry {
    int32_t kind;  // 1 save state, 2 replay
    int32_t slot;  // from 0; -1 for a replay of the replays folder
    int32_t disc;  // 0 when the file name has none
    int32_t build_match;  // 0 undecided, 1 this build, 2 another build
    uint8_t from_power_on;
    uint8_t pad0[3];
    uint8_t not_finished;
    uint8_t pad1[3];
    int32_t frames;
    int32_t pad2;
    int64_t time;
    char label[96];
    char path[512];
    char thumbnail_path[512];
    int32_t thumbnail_offset;
    int32_t thumbnail_width;
    int32_t thumbnail_height;
    int32_t pad3;
};

static_assert(sizeof(LauncherStartEntry) == 1176);
static_assert(offsetof(LauncherStartEntry, from_power_on) == 16);
static_assert(offsetof(LauncherStartEntry, not_finished) == 20);
static_assert(offsetof(LauncherStartEntry, time) == 32);
static_assert(offsetof(LauncherStartEntry, label) == 40);
static_assert(offsetof(LauncherStartEntry, path) == 136);
static_assert(offsetof(LauncherStartEntry, thumbnail_path) == 648);
static_assert(offsetof(LauncherStartEntry, thumbnail_offset) == 1160);

struct LauncherStartStatus {
    int32_t identity_known;
    int32_t other_folder_or_game;
    int32_t savestates_beyond;
    int32_t replays_beyond;
};

static_assert(sizeof(LauncherStartStatus) == 16);

int launcher_model_start_from_available(const LauncherModel* m);
// Takes over at most 48 entries and the scan's status (zero when null); clears the choice.
void launcher_model_set_start_entries(LauncherModel* m, const LauncherStartEntry* entries, int count,
                                      const LauncherStartStatus* status);
int launcher_model_start_count(const LauncherModel* m);
const LauncherStartEntry* launcher_model_start_entry(const LauncherModel* m, int i);
// The chosen entry, -1 for "Power on".
int launcher_model_start_selected(const LauncherModel* m);
void launcher_model_select_start(LauncherModel* m, int i);
// 1 with a save-state slot, 2 with a file path, 0 for "Power on".
int launcher_model_start_handover(const LauncherModel* m, int* slot, const char** path);

}  // extern "C"

// Drops a chosen save state that belongs to another disc than `disc_number`.
void launcher_start_list_disc_selected(LauncherModel* m, int disc_number);
void launcher_start_list_clear_choice(LauncherModel* m);
