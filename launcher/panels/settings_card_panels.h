// The video, audio, input and system settings cards of the panel registry, and the availability
// tests of the registry's optional panels.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void panel_video_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_audio_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_input_draw(LauncherModel* model, const LauncherTheme* theme);
void panel_system_draw(LauncherModel* model, const LauncherTheme* theme);

// The settings page's two-column decision, written by the settings view each frame; two columns
// until then. In one column every card grows with its content.
void settings_cards_set_two_columns(bool two_columns);

// Whether the video and audio cards size themselves to their content rather than to the room the
// page gives them.
bool video_panel_grows(const LauncherModel* model);
bool audio_panel_grows(const LauncherModel* model);

bool avail_identity(const LauncherModel* model);
bool avail_input(const LauncherModel* model);
bool avail_system(const LauncherModel* model);
bool avail_solar(const LauncherModel* model);
