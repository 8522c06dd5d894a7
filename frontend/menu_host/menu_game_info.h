// What the in-game menu is told about the running game: the host table's launcher_game_info slot.
#pragma once

#include "launcher/model/launcher_records.h"

extern "C" {

// The values start-up hands over when the menu is attached: program path, the run's disc, pad
// type locked, device lock, the locked pad type. The title comes from the run's values.
void menu_game_info_store(const char* argv0, const char* disc_path, int lock_mode, int lock_device, int pad_mode);
// The pad values stored at attach: pad type locked, device lock, the locked pad type.
void menu_game_info_locks(int* lock_mode, int* lock_device, int* pad_mode);
// Fills the menu's fields of `info` and leaves every other field as it is; a null record is left alone.
void menu_host_launcher_game_info(ZorvLauncherCGameInfo* info);

}  // extern "C"
