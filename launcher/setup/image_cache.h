// The small files that remember the last good image ("rom.cfg", "disc.cfg"): one path on the first
// line, kept in the current folder and beside the executable.
#pragma once

#include <cstddef>
#include <string>

// The executable's folder with its trailing "/"; empty when unknown.
std::string launcher_exe_folder();
// The image to start with: the hint when it opens, else the first cached path that opens, tried under
// `cache_name` (null: "rom.cfg"), then "rom.cfg", then "disc.cfg". False when nothing opens.
bool launcher_image_cache_lookup(const char* cache_name, const char* hint, char* out, size_t size);
// Writes `path` and a line feed into the cache file in the current folder and beside the executable.
void launcher_image_cache_write(const char* cache_name, const char* path);
