// Atomic file write: the bytes go to a temporary file beside the destination, flushed to disk and
// renamed over it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace psx {

// True on success; on failure the destination is untouched, no temporary remains and *error
// (when given) holds a one-line reason.
bool atomic_write_file(const std::string& path, std::string_view bytes, std::string* error = nullptr);

}  // namespace psx

// Flushes a stream and its file to disk (fflush, then fsync); 1 on success.
int file_flush_to_disk(FILE* file);
