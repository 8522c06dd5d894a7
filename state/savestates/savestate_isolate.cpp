// One-time move of slot files saved before per-BIOS folders into "openbios" or "scph1001".
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "runtime/bounded_file.h"
#include "runtime/path_trust.h"
#include "runtime/pst_writer.h"
#include "state/savestates/boot_state.h"
#include "state/savestates/savestate_slots.h"

namespace {

// "state_" + 1..8 hexadecimal digits + "_slot" + two decimal digits + ".pst", nothing else.
bool legacy_name(const char* name) {
    if (std::strncmp(name, "state_", 6) != 0) return false;
    const char* p = name + 6;
    int digits = 0;
    while (std::isxdigit(static_cast<unsigned char>(*p))) {
        ++p;
        ++digits;
    }
    if (digits < 1 || digits > 8 || std::strncmp(p, "_slot", 5) != 0) return false;
    p += 5;
    if (!std::isdigit(static_cast<unsigned char>(p[0])) || !std::isdigit(static_cast<unsigned char>(p[1]))) return false;
    return std::strcmp(p + 2, ".pst") == 0;
}

bool made_with_openbios(const std::string& path, uint32_t openbios_wordsum) {
    FILE* file = bounded_file_open(path.c_str(), UINT64_MAX, nullptr);
    if (file == nullptr) return false;
    uint8_t head[12];
    const bool whole = std::fread(head, 1, sizeof head, file) == sizeof head;
    std::fclose(file);
    if (!whole || pst_load_u32(head) != BOOT_STATE_MAGIC) return false;
    const uint32_t version = pst_load_u32(head + 4);
    if (version != BOOT_STATE_VERSION && version != BOOT_STATE_VERSION_MOD) return false;
    return openbios_wordsum != 0 && pst_load_u32(head + 8) == openbios_wordsum;
}

}  // namespace

void savestate_isolate_legacy(const char* root, uint32_t openbios_wordsum) {
    const std::string marker = std::string(root) + "/.pst_bios_isolated";
    struct stat st;
    if (stat(marker.c_str(), &st) == 0) return;
    ensure_dir(root);
    std::vector<std::string> candidates;
    if (DIR* dir = opendir(root)) {
        while (const dirent* e = readdir(dir)) {
            const std::string path = std::string(root) + "/" + e->d_name;
            if (legacy_name(e->d_name) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                candidates.push_back(e->d_name);
            }
        }
        closedir(dir);
    }
    int moved = 0, skipped = 0;
    for (const std::string& name : candidates) {
        const std::string from = std::string(root) + "/" + name;
        const std::string folder = std::string(root) + (made_with_openbios(from, openbios_wordsum) ? "/openbios" : "/scph1001");
        ensure_dir(folder.c_str());
        const std::string to = folder + "/" + name;
        // link() refuses an existing name: an older file in the BIOS folder is never overwritten.
        if (link(from.c_str(), to.c_str()) != 0 || unlink(from.c_str()) != 0) {
            ++skipped;
        } else {
            ++moved;
        }
    }
    if (FILE* file = path_create_file(marker.c_str(), "w")) {
        std::fprintf(file, "psxzorv-pst-bios-isolated-v1\nmoved=%d\nskipped=%d\n", moved, skipped);
        std::fclose(file);
    }
    if (moved > 0 || skipped > 0) {
        std::printf("psxzorv: savestate BIOS isolate — migrated %d legacy .pst (skipped %d) under %s\n", moved, skipped,
                    root);
    }
}
