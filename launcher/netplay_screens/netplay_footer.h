// The lobby browser's footer (view 3): Host Lobby, Network Settings, Refresh and, by mode, Join Direct
// or Automatch; in a narrow window they collapse into an "Actions" menu.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Below this available width the footer's buttons collapse into the "Actions" menu.
constexpr float kNetplayFooterMenuWidth = 708.0f;

// Drawn by the shell with its footer row from (x, y) to the right edge `right`.
void draw_netplay_footer(LauncherModel* model, const LauncherTheme* theme, float x, float y, float right);
