// Memory-card check for the launcher: which save blocks of a card image are in use.
#pragma once

#include "launcher/model/launcher_records.h"

extern "C" {

// 0 for a null or empty path or a null record; otherwise 1 with the record filled. A path that
// names no readable file, a short file or an unformatted one gives 1 with everything 0.
int ae_memcard_inspect(const char* path, ZorvLauncherCMemcard* out);

}  // extern "C"
