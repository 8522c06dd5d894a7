// Setup sidecar files.
#include "launcher/setup/setup_sidecars.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/setup/image_cache.h"
#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/path_checks.h"
#include "runtime/path_trust.h"

namespace {

constexpr size_t kRosterTextLimit = 4159;

void write_line(const std::string& path, const std::string& text) {
    if (path.empty()) return;
    if (text.empty()) {
        std::remove(path.c_str());
        return;
    }
    FILE* file = path_create_file(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fputs((text + "\n").c_str(), file);
    std::fclose(file);
}

std::string folder_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? std::string(path, static_cast<size_t>(slash - path) + 1) : std::string();
}

}  // namespace

void launcher_model_write_setup_sidecars(const LauncherModel* m) {
    if (m == nullptr) return;
    const ZorvLauncherCGameInfo* g = m->game;
    const std::string image = m->image_path;
    std::string roster;
    bool any_opens = false;
    for (int i = 0; i < m->roster_count; ++i) {
        const char* path = launcher_model_disc_path(m, i);
        if (i > 0) roster += "\n";
        roster += path;
        any_opens = any_opens || launcher_path_opens(path);
    }
    if (!any_opens || roster.size() > kRosterTextLimit) roster = image;
    const bool bios_needed = g != nullptr && g->bios_required != 0;
    const std::string bios = bios_needed ? m->settings.bios_path : "";

    if (g == nullptr || g->setup_persisted_by_product == 0) {
        const std::string folders[] = {"", launcher_exe_folder(),
                                       m->rebuilt_program_path[0] != '\0' ? folder_of(m->rebuilt_program_path) : ""};
        for (size_t i = 0; i < 3; ++i) {
            if (i > 0 && (folders[i].empty() || folders[i] == folders[i - 1])) continue;
            write_line(folders[i] + "rom.cfg", image);
            write_line(folders[i] + "disc.cfg", roster);
            write_line(folders[i] + "bios.cfg", bios);
        }
    }
    if (g == nullptr) return;
    if (m->roster_count >= 2 && g->persist_discs != nullptr) {
        const char* paths[8];
        int count = 0;
        for (; count < m->roster_count && count < 8; ++count) paths[count] = launcher_model_disc_path(m, count);
        g->persist_discs(g->persist_user, paths, count, bios.c_str());
    } else if (g->persist_setup != nullptr) {
        g->persist_setup(g->persist_user, image.c_str(), bios.c_str());
    }
}
