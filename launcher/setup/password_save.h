// The password save of a sibling title: twelve digits kept in a small binary record inside a sidecar
// file, or as one line of a text file.
#pragma once

struct LauncherModel;

extern "C" {

// Reads the stored password into the model's password text ("" when none is stored or it is invalid).
void launcher_model_password_reload(LauncherModel* m);
// Stores a password: with a sidecar exactly twelve digits 1..8 (spaces, tabs, line ends and "-" ignored),
// anything else is ignored; with a text file the text as it is.
void launcher_model_password_commit(LauncherModel* m, const char* text);

}  // extern "C"
