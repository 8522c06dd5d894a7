// ROM patch choice operations of the model.
#include "launcher/rom_patch_ops.h"

#include "launcher/launcher_model.h"

namespace {

bool offered(const LauncherModel* m) { return m != nullptr && m->game != nullptr && m->game->rom_patch_offered != 0; }

}  // namespace

extern "C" void launcher_model_set_rom_patch(LauncherModel* m, const char* path) {
    if (!offered(m)) return;
    copy_str(m->settings.rom_patch_path, sizeof m->settings.rom_patch_path, path);
    if (m->settings.rom_patch_path[0] != '\0') m->settings.rom_patch_enabled = 1;
    m->prepared_image_path[0] = '\0';
    m->patch_status[0] = '\0';
}

extern "C" void launcher_model_clear_rom_patch(LauncherModel* m) {
    if (m == nullptr) return;
    m->settings.rom_patch_enabled = 0;
    m->settings.rom_patch_path[0] = '\0';
    m->settings.patched_source_path[0] = '\0';
    m->settings.patched_sha1[0] = '\0';
    m->settings.patched_crc32[0] = '\0';
    m->prepared_image_path[0] = '\0';
}

extern "C" void launcher_model_toggle_rom_patch(LauncherModel* m) {
    if (!offered(m)) return;
    if (m->settings.rom_patch_path[0] == '\0') {
        m->settings.rom_patch_enabled = 0;
        copy_str(m->patch_status, sizeof m->patch_status, "Select a patch file first.");
        return;
    }
    m->settings.rom_patch_enabled = m->settings.rom_patch_enabled != 0 ? 0 : 1;
}
