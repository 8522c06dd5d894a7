// Native file pickers: open, save and folder dialogs and a warning box through the desktop's
// zenity, the filter check of a chosen file, and the picker self-test.
#pragma once

#include <cstddef>

extern "C" {

// 1 when the desktop dialogs can be shown (zenity is on PATH); 0 sends callers to the built-in
// browser.
int launcher_native_file_picker_available(void);
int launcher_pick_rom(char* buffer, size_t size);
// The try forms give 1 chosen, 0 cancelled or refused, -1 for an unusable buffer.
int launcher_try_pick_folder(const char* title, char* buffer, size_t size);
int launcher_try_pick_folder_in(const char* title, const char* start_folder, char* buffer, size_t size);
int launcher_pick_folder(const char* title, char* buffer, size_t size);
int launcher_try_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                           char* buffer, size_t size);
int launcher_pick_file(const char* title, const char* const* patterns, int count, const char* description,
                       char* buffer, size_t size);
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int count, const char* description,
                                char* buffer, size_t size);
// The same with a file name offered (null or empty: none), in its folder.
int launcher_try_pick_save_file_in(const char* title, const char* const* patterns, int count,
                                   const char* description, const char* offered, char* buffer, size_t size);
int launcher_pick_save_file(const char* title, const char* const* patterns, int count, const char* description,
                            char* buffer, size_t size);
// Runs when ZORV_UI_PICKER_SELFTEST asks for it: one dialog, three lines on standard output; 1 when
// it ran.
int launcher_file_picker_selftest(void);

}  // extern "C"

// 1 when a pattern list accepts the file name ("*", "*.*" or "*.ext", case ignored).
bool launcher_pick_filter_accepts(const char* path, const char* const* patterns, int count);
