// Small questions about a file path that several launcher records ask.
#pragma once

// Whether `path` names a file this process can open for reading (null and "" cannot).
bool launcher_path_opens(const char* path);

// The part of `path` after its last '/' or '\\'.
const char* launcher_path_file_part(const char* path);
