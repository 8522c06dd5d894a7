// The setup host's process entry: answers its modes or hands over to the built product; else its
// launcher offers first-run setup and relaunches the product it rebuilt.
#include <cstdio>
#include <cstring>
#include <string>

#include "config/disc_and_bios/disc_keys.h"
#include "launcher/model/launcher_card_check.h"
#include "launcher/window/launcher_window.h"
#include "runtime/path_trust.h"
#include "setup/codegen_relaunch.h"
#include "setup/disc_check.h"
#include "setup/host_state.h"
#include "setup/launcher_slots.h"
#include "setup/startup_modes.h"

int main(int argc, char** argv) {
    path_mask_others_write();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            psxzorv_codegen_host_print_usage(argv[0]);
            return 0;
        }
    }
    psx_game_codegen_forward_if_built(argc, argv);
    ZorvLauncherCGameInfo info{};
    // The wizard shows only what these read from the picked disc and cards.
    disc_keys_install_identify_services();
    info.disc_verify = setup_disc_check;
    info.memcard_inspect = ae_memcard_inspect;
    psx_game_codegen_setup_apply(&info);
    // The launcher's own files (key bindings, config.ini, window size) go where the product will
    // keep them, never into the folder the host was started from.
    std::string config_ini, keybinds;
    if (!g_host.build_dir.empty() && make_folders(g_host.build_dir)) {
        config_ini = path_join(g_host.build_dir, "config.ini");
        keybinds = path_join(g_host.build_dir, "keybinds.ini");
        info.settings_path = config_ini.c_str();
        info.keybinds_path = keybinds.c_str();
    }
    info.title = g_host.display_name.c_str();
    // The wizard words its pages for the console and its media.
    info.system_name = "PLAYSTATION";
    info.platform_id = "psx";
    info.media_noun = "Disc";
    const std::string window_title = g_host.display_name + " - Setup";
    char chosen[1024] = {};
    const std::string program = own_program_path();
    const int result = zorv_launcher_run_window(window_title.c_str(), nullptr, &info, path_folder(program).c_str(), "",
                                                chosen, sizeof chosen);
    if (result == ZORV_LAUNCHER_RELAUNCH) psxzorv_codegen_host_relaunch_or_exit(chosen);
    if (result == ZORV_LAUNCHER_CLOSED || result == ZORV_LAUNCHER_QUIT) return 0;
    std::fprintf(stderr,
                 "psxzorv-codegen: no product to hand over to. Prepare one for your disc with:\n"
                 "  %s --prepare --disc <your disc image> [--bios <BIOS file>]\n",
                 argc > 0 ? argv[0] : "psxzorv-setup");
    return 2;
}
