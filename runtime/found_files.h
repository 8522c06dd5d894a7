// Files and folders the program finds by a fixed or derived name, not named by the player: the one
// rule they are held to, and the reader that applies it.
//
// The rule: the entry is not a symbolic link; it, every folder of its relative name and the folder
// it was found in belong to the player (the process's effective user) or root and can be written by
// neither their group nor other users; and so can every folder climbed through between the folder
// the search started from and the one it was found in. A file that fails is passed over with one
// line on standard error that names it and says why ("psxzorv: passing over PATH: WHY"). A file
// that passes is read bounded: regular files only, never more than a stated size, never waiting on
// a FIFO. A working folder is not the program folder: nothing in it is found by name.
//
// Every place that finds a file or folder by name, and how it keeps the rule:
// - game.toml beside or above the program (config/folders.cpp resolve_existing_runtime_path,
//   find_upward_trusted, which asks found_file_problem); the configuration's relative files
//   (titles, layers) are named by that trusted file.
// - the bundled BIOS bios/openbios.bin and a relative BIOS from bios.cfg: beside or above the program
//   only, never the working folder (config/disc_and_bios/bios_paths.cpp resolve_program_bios_path,
//   through find_upward_trusted); a BIOS typed on the command line is the player's and resolves
//   against the working folder.
// - SCPH5552.BIN in bios/, system/, firmware/, psxzorv/bios/ beside or above the program
//   (bios_paths.cpp discover_retail_bios_near, path_trust_problem_below and the climb's folders).
// - bios.cfg, disc.cfg, the settings files and the memory cards in the data folder or the program
//   folder: places the player owns by choosing them (--data-dir) or by installing the program.
// - the shared BIOS folder $PSXZORV_BIOS_DIR, $XDG_DATA_HOME/psxzorv/bios or
//   ~/.local/share/psxzorv/bios: named by the player's own environment and home.
// - BIOS modules and their toolchain in the program folder (runtime/bios/bios_module.cpp,
//   bios_module_toolchain.cpp: path_trust_problem_at and path_trust_problem_below).
// - overlay units in the program's units folder (runtime/overlay/overlay_unit_file.cpp).
// - xdelta3 beside the program for derived discs (mods/runtime/disc/derived_disc.cpp).
// - translations/*.toml beside game.toml (text/tables/xlate_tables.cpp: each file found_file_problem;
//   no game.toml, no translations: frontend/translation/translation_start.cpp).
// - .psxzorv.env and .env in the overlay base folder, then .psxzorv.env in the program folder and at
//   most seven folders above it (frontend/game_run/overlay_worker/overlay_capture_location.cpp:
//   found_file_read_text, 64 KiB).
// - regional-launch.toml in the program folder and up to three above it, and europe-selection.toml
//   beside it (frontend/startup/config_steps/regional.cpp: found_file_problem before reading; the
//   selection is written through a fresh temporary renamed over its name, runtime/fresh_file.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// Why the entry `relative` found in `folder` by a search that started in `start` (`folder` itself
// or a folder below it) may not be trusted by `user` (the player: path_trust_user()): empty when
// the rule above holds, else the first reason, naming the entry or folder at fault.
std::string found_file_problem(const std::string& start, const std::string& folder, const std::string& relative,
                               uid_t user);
// The one line that passes over `path` for `why`.
void found_file_pass_over(const std::string& path, const std::string& why);
// The whole file `relative` in `folder` (found from `start`) as text when it exists, keeps the rule
// and is a regular file of at most `limit` bytes. False when nothing is there (quietly) or when it
// is passed over (with the one line).
bool found_file_read_text(const std::string& start, const std::string& folder, const std::string& relative,
                          uint64_t limit, std::string* text);
