// Configuration cards of the Controller view, drawn for one player by the controller-configuration
// panel; each card decides itself whether it draws.
#pragma once

struct LauncherModel;
struct LauncherTheme;

void cfg_card_source(LauncherModel* model, const LauncherTheme* theme, int player);
void cfg_card_mouse(LauncherModel* model, const LauncherTheme* theme, int player);
void cfg_card_zapper(LauncherModel* model, const LauncherTheme* theme);
// True when the card was drawn (the game gives host shortcut labels).
bool cfg_card_assist(LauncherModel* model, const LauncherTheme* theme, int player);
// The host shortcut section of the assist card.
void draw_controller_assist_shortcuts(LauncherModel* model, const LauncherTheme* theme);
