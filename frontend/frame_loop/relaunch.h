// Relaunch into the game: the in-game menu's fresh start of the same game in a new process.
#pragma once

extern "C" {

// The arguments the process was started with and the disc of the current run (start-up).
void ovl_relaunch_set_run(int argc, char** argv, const char* disc_path);
// The in-game menu asks for a clean start: the new run neither loads a slot nor plays a replay.
void ovl_relaunch_request_clean_start(void);
// The disc a relaunch into the game starts with (after a disc change).
void ovl_relaunch_set_disc(const char* disc_path);
// Replaces the process with the program's arguments followed by "--no-launcher" and, when the
// run has a disc, "--disc" and its path. Returns only on failure.
void ovl_relaunch_into_game(void);
// Runs the program again with its arguments and "--launcher"; returns only on failure.
void ovl_relaunch_to_launcher(void);
// The same with "--disc" and `disc_path` after "--launcher", so that the launcher shows that disc.
void ovl_relaunch_to_launcher_with_disc(const char* disc_path);
// Back to the start state (tests).
void ovl_relaunch_reset(void);

}  // extern "C"
