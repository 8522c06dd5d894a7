// Reading files that come from outside the program (settings, manifests, cards, caches, states,
// replays, packs): opened without waiting, regular files only, never read past a stated bound.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Opens `path` (links followed) for reading when it is a regular file of at most `limit` bytes.
// Opening never waits: a FIFO, a device or a folder is refused without being read. Null otherwise,
// with the reason as one phrase in *reason ("it is not a regular file", "it is larger than 1 MiB",
// or the system's error text); errno is ENOENT or ENOTDIR exactly when nothing is at `path`. The
// stream returned reads in the ordinary blocking way and is closed on exec.
FILE* bounded_file_open(const char* path, uint64_t limit, std::string* reason);

// The whole regular file at `path` as text when it holds at most `limit` bytes (an empty file
// reads as ""). Never reads more than `limit` bytes even when the file grows meanwhile (that is
// refused as too large). False for anything else, *reason and errno as for bounded_file_open.
bool bounded_file_read_text(const std::string& path, uint64_t limit, std::string* text, std::string* reason);

// As bounded_file_read_text into bytes, except that an empty file is refused too ("it is empty").
bool bounded_file_read(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes,
                       std::string* reason = nullptr);

// `bytes` as a reason's measure: "8 MiB", "64 KiB" or "1000 bytes".
std::string bounded_file_size_text(uint64_t bytes);
