// Whether the program can keep files in a folder: a read-only mount or a folder the user may not
// write is found once, before any save, so that one message can name the folder and the cause.
#pragma once

#include <string>

// Makes `folder` when it is missing and creates and removes a fresh file in it: 0 when that works,
// else the errno of the first step that failed (EROFS for a read-only mount, EACCES, ENOSPC ...).
int folder_write_error(const std::string& folder);
