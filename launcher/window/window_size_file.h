// launcher-window.ini: the launcher window's size in logical UI units, kept beside the settings file.
#pragma once

#include <string>

namespace launcher_window_size {

constexpr int kMin = 200;
constexpr int kMax = 16384;
constexpr int kDefaultWidth = 1100;
constexpr int kDefaultHeight = 880;

// The file's path in the folder of the settings path; empty when the path is empty or its folder
// part is too long.
std::string path_for(const char* settings_path);
// The stored size, or the default when the file is missing or either value is unusable.
void read(const std::string& path, int* width, int* height);
// Rewrites the file when both values are within range; failures are silent.
void write(const std::string& path, int width, int height);

}  // namespace launcher_window_size
