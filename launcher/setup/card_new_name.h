// The file name offered for a new memory card: a free name in the card folder.
#pragma once

#include <cstddef>

extern "C" {

// Writes "<folder>card<slot + 1>-<n>.mcd" with the smallest n from 2 that names no existing file;
// the folder is that of `card_path`, or `fallback_dir` (ending in a separator) when the card has
// no path. Gives 1, or 0 (out empty) when no folder is known or the name does not fit.
int launcher_card_new_name(const char* card_path, const char* fallback_dir, int slot, char* out, size_t size);

}  // extern "C"
