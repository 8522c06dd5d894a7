// The list of lobby players this player ignores (chat hidden) or blocks (hidden everywhere), kept in
// moderation.ini. One list per process; only the launcher's interface thread calls it.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {
// Empties the list and reads "<folder>/moderation.ini" ("." for a missing or empty folder); later
// changes are saved there.
void zorv_moderation_load(const char* folder);
// 0 when written; -1 when the list was never loaded or the file cannot be created.
int zorv_moderation_save(void);
// 0 none, 1 ignored, 2 blocked; 0 for a missing, empty or unknown id.
int32_t zorv_moderation_level(const char* id);
// 1 for any level but 0 (a blocked player is ignored too).
int zorv_moderation_is_ignored(const char* id);
int zorv_moderation_is_blocked(const char* id);
// Level 0 removes the id (the last entry takes its place); other levels add or update it. A non-empty
// label replaces the stored one, its control characters as spaces. Saves after a change and gives
// the save's result; 0 otherwise; -1 and nothing changed for an id not listed yet that the file
// could not hold as it is (control characters, "=", surrounding blanks, a leading "#", ";" or "[").
// A listed id (read from the file) can always be removed or given another level.
int zorv_moderation_set(const char* id, const char* label, int32_t level);
int zorv_moderation_count(void);
// Entry `index` cut to the given buffers; 1 when the index exists, else 0 and nothing written.
int zorv_moderation_get(int index, char* id, size_t id_size, char* label, size_t label_size, int32_t* level);
// The blocked ids joined with ";", whole ids only, into the buffer; the length of the whole list.
int zorv_moderation_blocked_list(char* buffer, size_t size);
}
