// Relaunch: settle the sidecars for the rebuilt product, then replace the process with it.
#include "setup/codegen_relaunch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/window/launcher_window.h"
#include "setup/host_state.h"
#include "setup/sidecars.h"

void relaunch_program(const std::string& program, const char* disc) {
    persist_relaunch_sidecars(g_host.product_exe.empty() ? program : g_host.product_exe, disc);
    if (!g_host.project_root.empty() && chdir(g_host.project_root.c_str()) != 0) {
        std::fprintf(stderr, "psxzorv-codegen: chdir(%s) failed: %s\n", g_host.project_root.c_str(), std::strerror(errno));
    }
    std::fprintf(stderr, "psxzorv-codegen: relaunching %s\n", program.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    char* const args[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--launcher"), nullptr};
    execv(program.c_str(), args);
    std::perror("psxzorv-codegen: execv failed");
    std::exit(1);
}

void psxzorv_codegen_host_relaunch_or_exit(const char* disc) {
    char recorded[512] = {};
    if (zorv_launcher_relaunch_exe(recorded, sizeof recorded) == 0 || recorded[0] == 0) {
        std::fprintf(stderr, "psxzorv-codegen: relaunch requested but no path\n");
        std::exit(1);
    }
    relaunch_program(recorded, disc);
}

extern "C" void psx_game_codegen_relaunch_or_exit(const char* disc_path) {
    psxzorv_codegen_host_relaunch_or_exit(disc_path);
}
