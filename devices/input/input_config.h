// Host input files: input.ini (the gamepad mapping) and the locations of keybinds.ini and config.ini.
#pragma once

#include <string>

extern "C" {
// Rebuilds the default mapping, empties the per-gamepad mappings, reads input.ini (writing the
// default text when it is missing), then loads keybinds.ini.
void load_input_config(const char* argv0);
// Finds config.ini and hands it to the host key map loader.
void load_host_keymap(const char* argv0);
}

// The location handed to psx_keybinds_init: the user-file folder with a "/" or the program path
// (program_file_from_argv: a bare name is the running executable).
void keybinds_anchor(std::string* out, const char* argv0);
// The folder of input.ini and config.ini: the user-file folder, else the program's folder (of
// program_file_from_argv; "." when the system cannot say).
std::string input_files_folder(const char* argv0);
// The text written to a missing input.ini.
const std::string& input_ini_default_text(void);
// The shared default dead zone (SDL axis units, 0..32767; built-in 3,277).
int input_default_deadzone(void);
void input_set_default_deadzone(int value);
