// The dashboard's START FROM list: power-on, the save states and the replays of the start-from scan
// as selectable rows with thumbnails.
#pragma once

#include <string>

#include "launcher/window/launcher_platform.h"

struct LauncherModel;
struct LauncherTheme;
struct LauncherStartEntry;

// Draws the list into the child region "start_from"; a height of 0 or less grows with the rows, up
// to 330 pixels.
void draw_start_from(LauncherModel* model, const LauncherTheme* theme, float width, float height);
// One row; true when it was clicked. `texture` null: no picture (a placeholder in the thumbnail area).
bool start_row(const char* id, bool selected, bool with_thumbnail, const LauncherTexture* texture, const char* title,
               const char* subtitle, const char* badge, const LauncherTheme* theme, float width);

// A row's title and subtitle as the list shows them.
std::string start_row_title(const LauncherStartEntry& entry);
std::string start_row_subtitle(const LauncherStartEntry& entry);
// The thumbnail's pixels as red, green, blue, opaque; empty when the file cannot give them.
std::string start_thumbnail_rgba(const LauncherStartEntry& entry);
