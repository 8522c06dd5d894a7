// Relaunch into the game, on the emulation thread.
#include "frontend/frame_loop/relaunch.h"

#include <cstdlib>
#include <string>

#include "devices/input/relaunch_self.h"

namespace {

int s_argc = 0;
char** s_argv = nullptr;
std::string s_disc;
bool s_clean_start = false;

}  // namespace

extern "C" void ovl_relaunch_set_run(int argc, char** argv, const char* disc_path) {
    s_argc = argc;
    s_argv = argv;
    s_disc = disc_path ? disc_path : "";
}

extern "C" void ovl_relaunch_request_clean_start(void) { s_clean_start = true; }

extern "C" void ovl_relaunch_set_disc(const char* disc_path) { s_disc = disc_path ? disc_path : ""; }

extern "C" void ovl_relaunch_into_game(void) {
    if (s_clean_start) {
        s_clean_start = false;
        unsetenv("PSX_LOAD_SLOT");
        unsetenv("PSX_REPLAY_FILE");
    }
    // The disc in the tray: the run's, or the one a disc change put there.
    static char no_launcher[] = "--no-launcher";
    static char disc_option[] = "--disc";
    char* extra[3] = {no_launcher, disc_option, s_disc.data()};
    psx_relaunch_self_with(s_argc, s_argv, extra, s_disc.empty() ? 1 : 3);
}

extern "C" void ovl_relaunch_to_launcher(void) {
    static char launcher[] = "--launcher";
    char* extra[1] = {launcher};
    psx_relaunch_self_with(s_argc, s_argv, extra, 1);
}

extern "C" void ovl_relaunch_to_launcher_with_disc(const char* disc_path) {
    static char launcher[] = "--launcher";
    static char disc_option[] = "--disc";
    std::string disc = disc_path != nullptr ? disc_path : "";
    char* extra[3] = {launcher, disc_option, disc.data()};
    psx_relaunch_self_with(s_argc, s_argv, extra, disc.empty() ? 1 : 3);
}

extern "C" void ovl_relaunch_reset(void) {
    s_argc = 0;
    s_argv = nullptr;
    s_disc.clear();
    s_clean_start = false;
}
