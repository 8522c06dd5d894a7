// Reading a pack's files: regular files only, their size checked before anything is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads the regular file at `path` (links followed) whole when it holds 1 to `limit` bytes. Opening
// never waits (a FIFO or a device is refused, not opened for reading), and no more than the size
// found before reading is read. False for anything else, with the reason in `reason` when given.
bool bounded_file_read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                       std::string* reason = nullptr);
