// The launcher's main screen: header, divider, the current view's body, the footer and the prompts.
#pragma once

struct LauncherModel;
struct LauncherTheme;

// Draws one frame of the main screen at a logical window width.
void draw_ui(LauncherModel* model, const LauncherTheme* theme, float width);
// The body height for an available height: 92 less, at least 80.
float launcher_body_height(float available);
// The number of header buttons on the dashboard and where the first starts left of the right edge
// when each is `width` wide.
int launcher_header_button_count(bool mods, bool assist, bool credits);
float launcher_header_first_x(float right_edge, int count, float width);
// The view "< Back" leads to from a view.
int launcher_back_target(int view);
// Asks the body to scroll an item (screen top and bottom) into view at the end of this frame.
void launcher_request_scroll(float top, float bottom);
