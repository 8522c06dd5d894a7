// The folder the run's reports and traces go to (the last-run report, the exit trace, the crash
// report), and the writer that puts one there without following or waiting on what a name holds.
#pragma once

#include <cstddef>

// Sets the folder; empty or null is the working folder, the one used until this is called.
void report_folder_set(const char* folder);
// The report file `name` in the folder ("name" itself in the working folder) in `buffer`; 0 when it
// does not fit.
int report_folder_path(const char* name, char* buffer, size_t size);
// Opens a fresh temporary for the report `name` in the folder and names it in `temporary` (room for
// a path and 64 more characters); the descriptor, or -1 with errno set. Safe inside a signal handler.
int report_folder_open(const char* name, char* temporary, size_t size);
// Closes `fd` and renames `temporary` over the report `name`; `good` false (a write failed) drops it
// instead. 0 on success, else the errno of the step that failed (EIO for a failed write), and no
// temporary remains. Safe inside a signal handler.
int report_folder_commit(int fd, const char* temporary, const char* name, bool good);
// Writes `size` bytes as the report `name`: a fresh temporary in the folder, renamed over the name,
// so a link, a FIFO or another file planted under that name is replaced, never written through or
// waited on. 0 on success, else the errno of the step that failed (the old entry then stays, and no
// temporary remains). Safe inside a signal handler.
int report_folder_write(const char* name, const char* bytes, size_t size);
