// The DISPLAY card: window, renderer, resolution, scaling, filter and presentation rows of the
// consoles other than the PS1, each shown by the game's capability flags.
#pragma once

#include "launcher/settings_pages/settings_rows.h"

struct LauncherModel;
struct LauncherTheme;

extern const SettingsChoice kScaleChoices[6];
extern const SettingsChoice kRunAheadChoices[5];
extern const SettingsChoice kVsyncChoices[4];

// Draws the whole card for one frame.
void draw_display_controls(LauncherModel* model, const LauncherTheme* theme);
// True when the card has rows beyond the minimal set, so the shell lets it size to its content.
bool video_card_grows(const LauncherModel* model);
// True when the card uses its full layout rather than the compact one.
bool display_card_full_layout(const LauncherModel* model);
void row_fullscreen(LauncherModel* model, const LauncherTheme* theme);
void draw_render_pipeline_controls(LauncherModel* model, const LauncherTheme* theme);
void draw_aspect_row(LauncherModel* model, const LauncherTheme* theme);
// The renderer choice with its note; `with_tooltip` shows the chosen renderer on hover.
void draw_renderer_row(LauncherModel* model, const LauncherTheme* theme, bool with_tooltip);
// The note row shown when a mod forces vsync off; true when it drew itself, so that the caller
// leaves out its own vsync control.
bool draw_vsync_overridden_row(LauncherModel* model, const LauncherTheme* theme);
// The number of vsync choices shown: three, or four with variable refresh.
int display_vsync_choice_count(const LauncherModel* model);
// The full layout's HD folder text: the last named component (keeping a trailing separator), or
// "(none selected)" for no folder.
const char* display_hd_folder_name(const char* folder);
