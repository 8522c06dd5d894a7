// Launcher shell resources: the panel registry, asset paths, the shell's textures, fonts and the
// theme-derived style, and the CRT-like backdrop.
#pragma once

#include <string>

#include "launcher/window/launcher_platform.h"

struct ImVec2;
struct LauncherModel;
struct LauncherTheme;

extern "C" {

struct LauncherPanel {
    const char* id;
    int page;  // 0 dashboard, 1 settings, 2 controller
    int layout_hint;
    int (*available)(const LauncherModel* model);  // null: always
    void (*draw)(LauncherModel* model, const LauncherTheme* theme);  // null: nothing drawn yet
};

// The registry rows, ended by a row of zeros.
const LauncherPanel* launcher_panels_all(void);
// The row with exactly this id; null for null or unknown ids.
const LauncherPanel* launcher_panel_find(const char* id);
int launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model);

}  // extern "C"

// A path beside the program for a relative asset path; absolute paths stay as they are.
std::string asset(const char* relative);
// The same against a given base folder (the program's folder for `asset`).
std::string asset_in(const char* base, const char* relative);
// A picture or font the launcher finds by name beside the program, held to the rule of files found
// by name: its path, or empty (with the one line that passes over it) when it is there and fails the
// rule, or when the program's folder is unknown: the working folder is never searched.
std::string trusted_asset(const char* relative);
// The same against a given program folder.
std::string trusted_asset_in(const char* base, const char* relative);

// The shell's pictures, loaded when the frame loop starts and freed when it ends.
struct ShellTextures {
    LauncherTexture cover;
    LauncherTexture pad;
    LauncherTexture pad_analog;
    LauncherTexture pad_digital;
    LauncherTexture brand;
    LauncherTexture wordmark;
    LauncherTexture cartridges[5];
    LauncherTexture tpak;
    LauncherTexture verdicts[4];
    LauncherTexture memcard;
};
extern ShellTextures g_shell_textures;
void shell_textures_load(const LauncherModel* model);
void shell_textures_free();

// Rebuilds the fonts at content scale s and applies the current theme to the GUI style.
void apply_scale(float scale);
// The gradient backdrop (and scanlines when the theme has them) over a screen rectangle.
void draw_crt_background(const ImVec2& position, const ImVec2& size);
