// Memory-card check for the launcher: which save blocks of a card image are in use.
#include "launcher/model/launcher_card_check.h"

#include <cstring>

#include "devices/sio/memcard.h"

extern "C" int ae_memcard_inspect(const char* path, ZorvLauncherCMemcard* out) {
    if (path == nullptr || path[0] == '\0' || out == nullptr) return 0;
    MemcardSummary summary;
    if (memcard_summary_path(path, &summary) != 0) return 0;
    std::memset(out, 0, sizeof *out);
    out->valid = summary.valid;
    static_assert(sizeof out->used == sizeof summary.in_use);
    std::memcpy(out->used, summary.in_use, sizeof out->used);
    return 1;
}
