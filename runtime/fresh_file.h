// Files written through a fresh temporary name beside the destination and renamed over it, so a
// link or a file planted under the destination's name is replaced, never written through.
#pragma once

#include <cstdio>
#include <string>

// Opens a new temporary file in the folder of `path` for writing (".psxzorv-write.psxzorv-<pid>.tmp" or a
// numbered variant) and names it in *temporary; null when none could be made (nothing is left).
FILE* fresh_file_open(const char* path, std::string* temporary);
// Closes `file` and renames the temporary over `path`: 1 when every write, the close and the
// rename succeeded; otherwise 0, the temporary removed and whatever was at `path` kept.
int fresh_file_commit(FILE* file, const std::string& temporary, const char* path);
