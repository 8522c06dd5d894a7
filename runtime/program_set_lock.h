// Program-set lock: one running copy of the program per folder.
#pragma once

extern "C" {

// 1 held (or already held by this process for this folder), 0 another process holds it, -1 error
// (no folder, a path of 1,181 characters or more, a file that cannot be opened or locked, or a
// second folder while one is already held).
int psx_program_set_lock_acquire(const char* folder);

// Tests only: gives up the held lock, as if the process had ended.
void psx_program_set_lock_reset_for_test(void);

}  // extern "C"
