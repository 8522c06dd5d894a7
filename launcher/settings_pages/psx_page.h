// The PS1 settings page: the General and Display tabs built from the runtime's player settings
// ("psx.runtime.settings") and the built-in enhancement packages, with the picture presets and the
// launcher's own audio, system and input cards.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Two cards side by side in children "<id>_l" and "<id>_r", or one above the other below 760 pixels.
void psx_card_row(LauncherModel* model, const LauncherTheme* theme, const char* id,
                  void (*left)(LauncherModel*, const LauncherTheme*),
                  void (*right)(LauncherModel*, const LauncherTheme*));
// The General tab's column count for a width.
int psx_general_columns(float width, bool input_card);
// Draws tab 0 (General), 1 (Display) or, for any other value, the hotkeys panel.
void draw_psx_settings_page(LauncherModel* model, const LauncherTheme* theme, int tab);
