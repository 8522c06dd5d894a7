// The game version text the launcher's dashboard header shows.
#pragma once

extern "C" {

// Stores at most 127 bytes of `text`; null empties it.
void zorv_launcher_set_game_version(const char* text);
// The stored text, never null ("" at start).
const char* zorv_launcher_get_game_version(void);

}  // extern "C"
