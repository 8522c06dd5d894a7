// A new, freshly formatted 128 KiB memory-card image.
#pragma once

extern "C" {

// Creates the card at `path`, never over an existing file; 0 on success, -1 on failure with errno
// saying why (EEXIST for an existing file).
int zorvui_memcard_format_file(const char* path);

}  // extern "C"
