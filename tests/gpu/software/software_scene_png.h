// PNG pictures of test scenes, written under the build folder for a person to look at.
#pragma once

#include <cstdint>
#include <string>

// Writes w x h 0xAARRGGBB pixels as an 8-bit RGB PNG. Returns false when the file cannot be written.
bool scene_png_write(const std::string& path, const uint32_t* pixels, int w, int h);

// The folder the scene pictures go to (made on first use).
std::string scene_png_folder();
