// The last savestate load of this run, named in the report of a run that ends after it.
#pragma once

#include <string>

// Records the current host frame as the frame of the latest savestate load.
void run_load_note_loaded(void);
// Forgets the loads of an earlier run.
void run_load_note_reset(void);
// Empty when no savestate was loaded in this run; otherwise one sentence that names the frame of
// the latest load as the likely cause of the run's end.
std::string run_load_note_text(void);
