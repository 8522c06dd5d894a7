// Small questions about a file path that several launcher records ask, and reading a whole file.
#pragma once

#include <cstdint>
#include <vector>

// Whether `path` names a file this process can open for reading (null and "" cannot).
bool launcher_path_opens(const char* path);

// The part of `path` after its last '/' or '\\'.
const char* launcher_path_file_part(const char* path);

// Replaces `data` with the bytes of the file at `path`; false when it cannot be opened or read.
bool launcher_read_file(const char* path, std::vector<uint8_t>& data);
