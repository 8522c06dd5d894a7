// What the launcher is told about this game before its window opens.
#pragma once

#include <cstdint>

#include "launcher/model/launcher_records.h"

extern "C" {

// Fills the offers, texts, checks and the mod provider into a zeroed record; null does nothing.
// `fixed_pad_mode` keeps the players from choosing the pad mode; `single_page` shows one input page;
// `pad_mode` is the title's pad mode (1 analog, 2 digital, 3 neGcon), shown when there is no choice.
void ae_fill_psx_launcher_game_info(ZorvLauncherCGameInfo* info, const char* title, const char* region_label,
                                    int32_t player_count, int offer_vulkan, int fixed_pad_mode, int single_page,
                                    int32_t pad_mode, const char* const* language_labels, int32_t language_count);
// Where the binding files live: the data folder when one is set, else the program's folder.
void ae_vui_set_sidecar_paths(const char* program_path);

}  // extern "C"
