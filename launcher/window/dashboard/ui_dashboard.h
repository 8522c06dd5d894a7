// The dashboard body (panel layout by window width) and the footer row with PLAY.
#pragma once

struct LauncherModel;
struct LauncherTheme;

enum DashboardLayout {
    kDashboardTabbed = 1,    // wide, save panel, tabbed dashboard
    kDashboardColumns = 2,   // wide, save panel, not tabbed
    kDashboardNoSave = 3,    // wide without a save panel
    kDashboardStacked = 4,   // narrower than 820
};

// Written by the dashboard each frame for the panels: the body window's height, whether the game
// panel's column fills the height, and whether the save panel is drawn compact.
extern float g_dash_window_height;
extern bool g_dash_fixed_column;
extern bool g_compact_save;

DashboardLayout dashboard_layout(float width, bool save_panel, bool tabbed);
// The first reason a disabled PLAY shows; null when none applies.
const char* play_disabled_reason(const LauncherModel* model, char* buffer, int size);

void draw_dashboard(LauncherModel* model, const LauncherTheme* theme, float width);
void draw_footer(LauncherModel* model, const LauncherTheme* theme);
