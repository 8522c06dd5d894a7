// Files and folders the program finds by a fixed or derived name, not named by the player: the one
// rule they are held to, and the reader that applies it.
//
// The rule: the entry is not a symbolic link; it, every folder of its relative name and the folder
// it was found in belong to the player (the process's effective user) or root and can be written by
// neither their group nor other users; and so can every folder climbed through between the folder
// the search started from and the one it was found in. A file that fails is passed over with one
// line on standard error that names it and says why ("psxzorv: passing over PATH: WHY"). A file
// that passes is read bounded: regular files only, never more than a stated size, never waiting on
// a FIFO. A working folder is not the program folder: nothing in it is found by name, except the
// setup host's project root, which is held to the rule like the rest.
//
// Every place that finds a file or folder by name, and how it keeps the rule. psxzorv:
// - game.toml (or TITLE.game.toml) beside or above the program: config/folders.cpp
//   resolve_existing_runtime_path and program_folder_entry_trusted, through find_upward_trusted,
//   which asks found_file_problem and climbs the folders as they lie on disc.
// - game_options.toml beside game.toml: frontend/startup/config_steps/game_options_start.cpp.
// - translations/*.toml beside game.toml, else beside the program, never the working folder:
//   frontend/translation/translation_start.cpp picks the folder, text/tables/xlate_tables.cpp
//   holds each table to the rule.
// - the bundled BIOS bios/openbios.bin (or psxzorv-v4/bios/openbios.bin) beside or above the
//   program, never the working folder: config/disc_and_bios/bios_paths.cpp resolve_program_bios_path.
//   A BIOS the player types (--bios, the launcher, settings) is the player's and is not held to it.
// - SCPH5552.BIN and its spellings in bios/, system/, firmware/, psxzorv/bios/, psxzorv-v4/bios/
//   beside or above the program: bios_paths.cpp discover_retail_bios_near.
// - bios.cfg and disc.cfg in the data folder, else the program folder: bios_paths.cpp
//   read_cached_path, through found_file_read_text.
// - the window icon assets/psxzorv.png, psxzorv.png, ../assets/psxzorv.png beside the program:
//   frontend/startup/window_icon.cpp.
// - .psxzorv.env and .env in the project root, then .psxzorv.env in the program folder and the
//   seven folders above it: frontend/game_run/overlay_worker/overlay_capture_location.cpp, through
//   found_file_read_text (64 KiB).
// - overlay_toolchain/ beside the program: python3 and compile_overlays.py
//   (program_folder_entry_trusted), compiler.txt and compiler-store.sha256 (found_file_read_text)
//   and the bundled compiler compiler.txt names: frontend/game_run/overlay_worker/overlay_worker.cpp.
// - tools/prepare_disc.py beside or above the program: launcher_handover.cpp, find_upward_trusted.
// - mods/ beside the program: game_options_start.cpp start_mod_runtime, program_folder_entry_trusted.
// - regional-launch.toml in the program folder and up to three above it, and europe-selection.toml
//   beside it: frontend/startup/config_steps/regional.cpp; the selection is written through a fresh
//   temporary renamed over its name (runtime/fresh_file.h), never through a link.
// - BIOS modules and their toolchain beside the program: runtime/bios/bios_module.cpp,
//   bios_module_toolchain.cpp (path_trust_problem_at, path_trust_problem_below).
// - overlay units: runtime/overlay/overlay_unit_file.cpp (path_trust_problem_at and its folders).
// - xdelta3 beside the program for derived discs: mods/runtime/disc/derived_disc.cpp.
// - the launcher's fonts and pictures (assets/fonts/*.ttf, assets/img/*) and the artwork folder
//   assets/artwork beside the program, never the working folder: launcher/window/ui_assets.cpp
//   trusted_asset, used by ui_fonts.cpp, the shell's textures and ui_panel_game.cpp.
// - moderation.ini beside the program, never the working folder: launcher/moderation/moderation_list.cpp
//   through found_file_read_text.
// - keybinds.ini, config.ini, input.ini, rom.cfg, settings.toml and the memory cards: the player's
//   own files in the data folder the player names (--data-dir), else the program folder; not held
//   to the rule one by one. Seeding the data folder copies the program folder's only when
//   program_folder_entry_trusted holds (config/folders.cpp seed_user_file_from_exe_dir).
// Named by the player's own environment, not found: $PSXZORV_BIOS_DIR, $XDG_DATA_HOME and
// $XDG_CACHE_HOME or ~/.local/share and ~/.cache (the shared BIOS folder, keyboard profiles, mod
// caches), PSXZORV_HD_TEXTURE_ROOT and the PSX_* switches.
// psxzorv-setup:
// - the project root (game.toml and psxzorv/psxzorv_cli.py) from $PSXZORV_PROJECT_ROOT, the
//   working folder or the program folder upwards: setup/host_state.cpp is_project_root, which
//   refuses a root or tool that is not the player's or that its group or others can write.
// - the product BUILD/NAME the host hands over to: setup/startup_modes.cpp product_trusted (its
//   folder, and the file itself where a link leads).
// - bios.cfg in the project root and beside the product, never the working folder:
//   setup/bios_resolution.cpp resolve_bios_arg, setup/sidecars.cpp persist_relaunch_sidecars.
// - SCPH5552.BIN and its spellings above the project root and the product:
//   bios_resolution.cpp scan_for_retail, found_file_problem.
// - toolchain/.psxzorv-bin in the project root: setup/toolchain.cpp resolve_toolchain_bin.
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
