// Where files written on a debug request go: screenshots into the screenshots folder, every other
// capture, dump or trace into the diagnostics folder. A client's name never leaves its folder.
#pragma once

#include <string>

enum class DebugOutputFolder { kScreenshots, kDiagnostics };

// The two folders (made when first written into); empty leaves that kind of file unwritable.
void debug_set_output_folders(const char* screenshots, const char* diagnostics);

// The file to write for a client-supplied name (`fallback` when the name is null or empty): that
// plain file name inside the folder, with the folder created. False with a one-line reason when
// the name is absolute, climbs out with "..", names no file, has folder parts ("sub/x"), is longer
// than 255 characters, holds a quote, backslash or control character, or the folder is not set.
// Callers read the name into at least 512 bytes, so a longer name is refused rather than cut.
bool debug_output_path(DebugOutputFolder folder, const char* requested, const char* fallback, std::string* path,
                       const char** error);
// Makes the folder `path` returned by debug_output_path, or accepts it when it is already a folder;
// false with a one-line reason when it cannot be made or is a link (never written through).
bool debug_output_make_folder(const std::string& path, const char** error);
