// The translation report served to the debug server's "xlate" command.
#pragma once

extern "C" {

// Writes the report for `action` (null means "stats") into the buffer, always terminated; returns
// the length written, 0 for a null buffer or a size below 1.
int text_xlate_debug_json(const char* action, char* buffer, int size);

}  // extern "C"
