// Input-source entries, pad-mode choosers and the netplay seat guess of the controller panel.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void draw_source_selectables(LauncherModel* model, int player, int form);
void pad_mode_combo(LauncherModel* model, int player, float width, bool enabled, bool show);
void pad_mode_selector(LauncherModel* model, const LauncherTheme* theme, int player, float width);
int np_guess_local_seat(const LauncherModel* model);
