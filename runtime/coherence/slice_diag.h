// Precise-slice diagnostics file: the slice counters and the last gate and exit, as JSON.
#pragma once

extern "C" {

// Writes slice-diag.json into `folder` (through a temporary file renamed into place); writes
// nothing for a path of 4,096 bytes or more or a file that cannot be written.
void psx_slice_diag_write(const char* folder);

}  // extern "C"
