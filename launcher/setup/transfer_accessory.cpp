// Transfer accessory per controller port.
#include "launcher/setup/transfer_accessory.h"

#include <cstring>

#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"

namespace {

bool has_port(const LauncherModel* m, int player) {
    return m != nullptr && player >= 0 && player < launcher_model_pak_ports(m);
}

void inspect(LauncherModel* m, int player) {
    m->tpak_info_valid[player] = false;
    std::memset(m->tpak_info[player], 0, sizeof m->tpak_info[player]);
    const char* rom = m->settings.tpak_rom[player];
    if (m->game == nullptr || m->game->tpak_inspect == nullptr || rom[0] == '\0') return;
    const char* save = m->settings.tpak_save[player][0] != '\0' ? m->settings.tpak_save[player] : nullptr;
    m->tpak_info_valid[player] = m->game->tpak_inspect(rom, save, m->tpak_info[player]) != 0;
}

}  // namespace

extern "C" void launcher_model_set_tpak_rom(LauncherModel* m, int player, const char* path) {
    if (!has_port(m, player)) return;
    copy_str(m->settings.tpak_rom[player], sizeof m->settings.tpak_rom[player], path);
    if (m->settings.tpak_rom[player][0] != '\0') m->settings.tpak_enabled[player] = 1;
    inspect(m, player);
}

extern "C" void launcher_model_set_tpak_save(LauncherModel* m, int player, const char* path) {
    if (!has_port(m, player)) return;
    copy_str(m->settings.tpak_save[player], sizeof m->settings.tpak_save[player], path);
    inspect(m, player);
}

extern "C" void launcher_model_clear_tpak(LauncherModel* m, int player) {
    if (!has_port(m, player)) return;
    m->settings.tpak_rom[player][0] = '\0';
    m->settings.tpak_save[player][0] = '\0';
    m->settings.tpak_enabled[player] = 0;
    inspect(m, player);
}

extern "C" int launcher_model_tpak_enabled(const LauncherModel* m, int player) {
    if (!has_port(m, player)) return 0;
    const int32_t enabled = m->settings.tpak_enabled[player];
    return enabled > 0 || (enabled == 0 && m->settings.tpak_rom[player][0] != '\0') ? 1 : 0;
}

extern "C" void launcher_model_toggle_tpak(LauncherModel* m, int player) {
    if (!has_port(m, player)) return;
    m->settings.tpak_enabled[player] = launcher_model_tpak_enabled(m, player) != 0 ? -1 : 1;
}

void launcher_transfer_accessory_refresh(LauncherModel* m) {
    const int ports = launcher_model_pak_ports(m);
    for (int player = 0; player < ports; ++player) inspect(m, player);
}
