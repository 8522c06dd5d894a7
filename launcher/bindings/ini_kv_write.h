// One key of an INI file shared with other programs, changed in place.
#pragma once

#include <cstdint>

// The largest INI file of bindings the launcher and the runtime read or change: such files are a
// few kilobytes.
constexpr uint64_t kLauncherIniMaxBytes = uint64_t(4) << 20;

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
