// The display card's shader row: presets found under assets/shaders, a browsed GLSL file, the
// folder button and Clear.
#pragma once

#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

struct ShaderPresetEntry {
    std::string name;  // display name, e.g. "Crt Easy Mode"
    std::string path;  // full path as the folder walk found it
};

// Draws the row; nothing unless the game offers shaders.
void draw_shader_row(LauncherModel* model, const LauncherTheme* theme);
// Rescans the shader folder and replaces the preset list.
void refresh_shader_presets();
// The presets of the last scan, sorted by display name (byte order). Tests read the list through it.
const std::vector<ShaderPresetEntry>& shader_presets();
// True when both paths name the same file (a stored "assets/shaders/..." form resolves against the
// program's folder); an empty stored path matches nothing.
bool shader_path_matches(const char* preset_path, const char* stored_path);
// The display name of a preset's path relative to the shader folder: extension removed, "-", "/"
// and "_" turned to spaces, each word's first character upper-cased.
std::string shader_preset_name(const std::string& relative);
// Uses `folder` as the shader folder from now on (tests); empty goes back to assets/shaders.
void shader_presets_set_folder(const char* folder);
