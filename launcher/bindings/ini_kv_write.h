// One key of an INI file shared with other programs, changed in place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The largest INI file of bindings the launcher and the runtime read or change: such files are a
// few kilobytes.
constexpr uint64_t kLauncherIniMaxBytes = uint64_t(4) << 20;

// The lines of a bindings file without their line ends (one '\r' before '\n' dropped). Only a
// missing file (or folder) reads as no lines; false for one that exists but cannot be read whole (a
// folder, a FIFO, a device, past kLauncherIniMaxBytes), which the caller then leaves as it is.
bool launcher_ini_read_lines(const char* path, std::vector<std::string>* lines);

extern "C" {

// Sets "key = value" in the first section of that name (names and keys ignore case): the section's
// first active line of the key is replaced, else its first "# key =" line, else the line goes after
// the section's last non-blank line, else the section is appended. Every other line stays. Gives 1 when
// the file was written; a file that exists but cannot be read whole (a FIFO, a device, past 4 MiB) is
// left as it is (0), and so is every file when the section, key or value holds a control character.
int launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);
// Why the last launcher_ini_kv_write gave 0 ("" after one that wrote): the write's reason, or that
// the file exists but cannot be read.
const char* launcher_ini_kv_failure(void);

}  // extern "C"
