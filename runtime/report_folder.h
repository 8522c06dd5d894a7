// The folder the run's reports and traces go to (the last-run report, the exit trace, the crash
// report), and the writer that puts one there without following or waiting on what a name holds.
#pragma once

#include <cstddef>

// Sets the folder; empty or null is the working folder, the one used until this is called.
void report_folder_set(const char* folder);
// The report file `name` in the folder ("name" itself in the working folder) in `buffer`; 0 when it
// does not fit.
int report_folder_path(const char* name, char* buffer, size_t size);
// Writes `size` bytes as the report `name`: a fresh temporary in the folder, renamed over the name,
// so a link, a FIFO or another file planted under that name is replaced, never written through or
// waited on. 0 on success, else the errno of the step that failed (the old entry then stays, and no
// temporary remains). Safe inside a signal handler.
int report_folder_write(const char* name, const char* bytes, size_t size);
