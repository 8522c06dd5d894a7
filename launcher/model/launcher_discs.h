// The multi-disc roster: per-entry files, the boot disc, sibling discs found by name, and what the
// disc check says about the selected image.
#pragma once

#include <cstddef>

struct LauncherModel;

extern "C" {

int launcher_model_disc_count(const LauncherModel* m);
// The boot entry clamped to the roster; -1 without one.
int launcher_model_disc_selected(const LauncherModel* m);
int launcher_model_disc_number(const LauncherModel* m, int i);
const char* launcher_model_disc_label(LauncherModel* m, int i);
// The player's file, else the default file, else "".
const char* launcher_model_disc_path(const LauncherModel* m, int i);
const char* launcher_model_disc_suggested_name(const LauncherModel* m, int i);
void launcher_model_select_disc(LauncherModel* m, int i);
void launcher_model_set_disc_path(LauncherModel* m, int i, const char* path);
int launcher_model_disc_ready(const LauncherModel* m, int i);
int launcher_model_discs_ready_count(const LauncherModel* m);
// Fills the missing entries from the first entry that opens by swapping its disc number in the file
// name; returns how many were filled.
int launcher_model_autofill_sibling_discs(LauncherModel* m);

int launcher_model_disc_serial_ok(const LauncherModel* m);
int launcher_model_disc_serial_refused(const LauncherModel* m);
char* launcher_model_disc_note(const LauncherModel* m, char* buffer, size_t size, int* show);
// 1 on the two frames after the disc note changed to a non-empty one.
int launcher_model_disc_note_reveal(LauncherModel* m);

}  // extern "C"

// Binds the selected image to a roster entry and records its disc number in the settings.
void launcher_disc_roster_bind(LauncherModel* m);
