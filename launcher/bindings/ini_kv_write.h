// One key of an INI file shared with other programs, changed in place.
#pragma once

extern "C" {

// Sets "key = value" in the first section of that name (names and keys ignore case): the section's
// first active line of the key is replaced, else its first "# key =" line, else the line goes after
// the section's last non-blank line, else the section is appended. Every other line stays. Gives 1 when the file was written; a file that exists but
// cannot be read whole is left as it is (0).
int launcher_ini_kv_write(const char* path, const char* section, const char* key, const char* value);
// Why the last launcher_ini_kv_write gave 0 ("" after one that wrote): the write's reason, or that
// the file exists but cannot be read.
const char* launcher_ini_kv_failure(void);

}  // extern "C"
