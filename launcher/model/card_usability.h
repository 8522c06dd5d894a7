// Whether the game could use a memory-card file: the launcher says it under the card before PLAY.
#pragma once

#include <cstddef>

// 1 with a one-line reason in `note` when the game would leave the card at `path` out of its slot
// (a folder of that name, a file it cannot read, no card and a folder that cannot take a new one);
// 0 when the card can be used.
int launcher_card_unusable_note(const char* path, char* note, size_t size);
