// Disc preparation for the launcher: a 2,448-byte-per-sector dump made into a cue sheet and bin
// file by the install's tools/prepare_disc.py.
#pragma once

#include <cstddef>

extern "C" {

// The install folder whose tools/prepare_disc.py is run; the hand-over sets it when it offers
// the preparation. Null or empty: no converter.
void ae_prepare_disc_set_folder(const char* install_folder);

// Runs the converter on `source` (no shell: the file names reach it as they are) into the install's
// "prepared-disc" folder. 1 with the cue sheet (else the bin file) in `out`; 0 with a one-line
// reason in `error` (when given). The launcher calls it on its job thread.
int ae_prepare_disc(const char* source, char* out, size_t out_size, char* error, size_t error_size);

}  // extern "C"
