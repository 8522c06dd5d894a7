// Colour emoji for the launcher: the backend's name and the country-flags sheet.
#pragma once

extern "C" {

// The colour-emoji backend; this build has none ("none").
const char* zorv_emoji_backend_name(void);
// Loads the flags sheet: a PNG of 26 x 26 equal cells (row = first letter of a country code,
// column = second), at most 4,096 pixels a side. Non-zero on success; a failed load keeps the
// sheet loaded before.
int zorv_emoji_flags_load(const char* path);
// Non-zero while a sheet is loaded.
int zorv_emoji_flags_available(void);
// Forgets the loaded sheet; zorv_emoji_flags_available gives 0 until the next successful load.
void zorv_emoji_flags_unload(void);

}  // extern "C"
