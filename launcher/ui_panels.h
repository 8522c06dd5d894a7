// Dashboard panel drawing: the game, controller and save panels.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void draw_game_panel(LauncherModel* model, const LauncherTheme* theme);
void draw_controller_panel(LauncherModel* model, const LauncherTheme* theme);
void draw_save_panel(LauncherModel* model, const LauncherTheme* theme);
