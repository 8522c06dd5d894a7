// Replacing a host-input file: a temporary file beside it, flushed, then renamed over it.
#pragma once

#include <string>

// True when `path` now holds `bytes`; on failure the old file is untouched and no temporary remains.
bool input_write_file_atomic(const std::string& path, const std::string& bytes);
