// The folder the game run keeps its save states and replays in, as the launcher's start-from scan
// is to read it.
#pragma once

// Set by the program before the launcher opens (its memory-card folder); an empty or null path
// leaves the scan at the program folder's "saves".
void psx_start_from_set_saves_folder(const char* folder);
// The folder set, or null when none is.
const char* psx_start_from_saves_folder();
