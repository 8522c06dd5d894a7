// Start refusals and the launcher's notes, kept for the last-run report with folders removed.
#pragma once

#include <cstddef>

extern "C" {

// Records a refusal when `kind` is non-empty and none is recorded yet (the first one wins).
// Kind, title and message are cut to 47, 95 and 1,023 characters, folders removed.
void psx_start_refusal_set(const char* kind, const char* title, const char* message);
// The recorded kind, or null when none.
const char* psx_start_refusal_kind(void);
// Forgets the refusal and both launcher notes.
void psx_start_refusal_reset(void);
// "bios" or "disc" replace that note (319 characters, folders removed); other names do nothing.
void psx_start_note_launcher(const char* name, const char* text);
// Copies `text` into `buffer` with the folder part of paths removed; always zero-terminated.
void psx_start_refusal_without_folders(char* buffer, size_t size, const char* text);
// {"kind": K, "title": T, "message": M} or null; returns the length written.
int psx_start_refusal_json(char* buffer, size_t size);
// {"bios": B, "disc": D} or null; returns the length written.
int psx_start_launcher_status_json(char* buffer, size_t size);

}  // extern "C"

// Appends a JSON string (escaped) or a literal at *pos; 0 when it does not fit with its zero.
int put_json_string(char* buffer, size_t size, size_t* pos, const char* text);
int put_text(char* buffer, size_t size, size_t* pos, const char* text);
