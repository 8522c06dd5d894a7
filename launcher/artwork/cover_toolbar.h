// The cover toolbar of the tabbed dashboard's game panel: the cover download button, the desktop
// icon button with its menu, and the toast at the bottom of the cover.
#pragma once

#include <string>

struct LauncherModel;
struct LauncherTheme;

// Up to two serials to look the cover up under: the selected disc's, then the first disc's.
int cover_serials(const LauncherModel* model, char serials[2][16]);
// The model's user folder followed by the file name.
std::string user_file(const LauncherModel* model, const char* name);
// Writes launcher-icon.ico and launcher-icon.png from the picture and posts the result.
void icon_write(const LauncherModel* model, const unsigned char* rgba, int width, int height, bool pixel_art);
// Replaces the shown cover by the game folder's launcher-cover.jpg when that is a good picture.
void cover_show(const LauncherModel* model);
// Draws the toolbar and the toast for one frame: the panel's available width, its left screen x and
// the hero's top-left screen position.
void draw_cover_toolbar(LauncherModel* model, const LauncherTheme* theme, float aw, float sx, float cx, float cy);

// Forgets the toast and the found save icon; called when a launcher window starts, whose GUI clock
// starts again from 0.
void cover_toolbar_reset(void);
// The toast's text while it shows, else empty (`now` in GUI seconds).
std::string cover_toast_text(double now);
