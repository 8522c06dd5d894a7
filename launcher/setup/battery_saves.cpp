// Battery-save import and clear.
#include "launcher/setup/battery_saves.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "launcher/model/cartridge_features.h"
#include "runtime/path_trust.h"

namespace {

// Copies `from` into `to` in 8 KiB chunks; `exclusive` refuses an existing `to`.
bool copy_file(const char* from, const char* to, bool exclusive) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = path_create_descriptor(to, O_WRONLY | (exclusive ? O_EXCL : O_TRUNC));
    if (out < 0) {
        close(in);
        return false;
    }
    char chunk[8192];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(in, chunk, sizeof chunk);
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ssize_t done = 0;
        while (ok && done < got) {
            const ssize_t wrote = write(out, chunk + done, static_cast<size_t>(got - done));
            ok = wrote > 0;
            done += ok ? wrote : 0;
        }
        if (!ok) break;
    }
    ok = fsync(out) == 0 && ok;
    ok = close(out) == 0 && ok;
    close(in);
    return ok;
}

bool exists(const char* path) { return access(path, F_OK) == 0; }

}  // namespace

extern "C" int launcher_model_import_sram(LauncherModel* m, const char* path) {
    const char* save = launcher_model_native_save_path(m);
    if (path == nullptr || path[0] == '\0' || save[0] == '\0' || std::strcmp(path, save) == 0) return 0;
    char temporary[1100];
    char backup[1100];
    if (std::snprintf(temporary, sizeof temporary, "%s.import.tmp", save) >= static_cast<int>(sizeof temporary) ||
        std::snprintf(backup, sizeof backup, "%s.bak", save) >= static_cast<int>(sizeof backup)) {
        return 0;
    }
    const bool ok = copy_file(path, temporary, true) && (!exists(save) || copy_file(save, backup, false)) &&
                    std::rename(temporary, save) == 0;
    if (!ok) std::remove(temporary);
    return ok ? 1 : 0;
}

extern "C" int launcher_model_clear_sram(LauncherModel* m) {
    const char* save = launcher_model_native_save_path(m);
    char backup[1100];
    if (save[0] == '\0' || std::snprintf(backup, sizeof backup, "%s.bak", save) >= static_cast<int>(sizeof backup)) {
        return 0;
    }
    return copy_file(save, backup, false) && std::remove(save) == 0 ? 1 : 0;
}
