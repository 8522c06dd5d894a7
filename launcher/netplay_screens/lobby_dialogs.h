// The Lobby view's prompts: the seat-swap prompt and the game-image prompt with its picker.
#pragma once

#include <cstddef>

#include "launcher/model/launcher_records.h"

struct LauncherModel;
struct LauncherTheme;
struct LobbySnapshot;

// Opens the picker for this player's copy of the game.
void lobby_pick_game_rom(LauncherModel* model);
// "Swap seats?": another member's request, declined at once within 30 seconds of "Keep my seat".
void lobby_swap_prompt(const LauncherTheme* theme, const ZorvLauncherCNetplayCallbacks* table,
                       const LobbySnapshot& snapshot, double now);
// "Game ROM needed": while this player has no image that can launch, until "Later".
void lobby_game_image_prompt(LauncherModel* model, const LauncherTheme* theme, const LobbySnapshot& snapshot);
// The GUI time until which seat requests are declined without a prompt (0: none).
double lobby_swap_decline_until(void);
// Forgets "Later" of the game-image prompt (the shell on leaving a lobby).
void lobby_image_later_clear(void);
// The prompts' process-wide state back to the start (tests).
void lobby_prompts_reset(void);
