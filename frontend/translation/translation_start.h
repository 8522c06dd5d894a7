// Start-up of the in-game text translation: the translations folder beside game.toml and the
// player's language.
#pragma once

struct StartupState;

// Loads the translation tables from "translations" in the folder of game.toml (the working folder
// without one) in the player's language.
void start_translation(const StartupState& state);
// Hands a language the player chose in the launcher to the translation.
void update_translation_language(const StartupState& state);
