// A disc the BIOS could not start in a run that the launcher window started: the run goes back to
// that launcher, which shows the disc refused with the BIOS's reason.
#include "frontend/game_run/launcher_services/boot_refusal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/frame_loop/relaunch.h"
#include "frontend/game_run/launcher_services/launcher_disc_check.h"
#include "runtime/env_switch.h"

namespace {

constexpr const char* kDiscVariable = "PSX_BOOT_REFUSED_DISC";
constexpr const char* kReasonVariable = "PSX_BOOT_REFUSED_REASON";

}  // namespace

void return_to_launcher_refusing(const std::string& disc, const std::string& reason) {
    setenv(kDiscVariable, disc.c_str(), 1);
    setenv(kReasonVariable, reason.c_str(), 1);
    std::printf("psxzorv: back to the launcher: the BIOS could not start the disc\n");
    std::fflush(stdout);
    ovl_relaunch_to_launcher_with_disc(disc.c_str());
    std::fprintf(stderr, "psxzorv: the launcher could not be run again (%s)\n", std::strerror(errno));
    unsetenv(kDiscVariable);
    unsetenv(kReasonVariable);
}

void take_boot_refusal(void) {
    const std::string disc = env_switch_string(kDiscVariable);
    const std::string reason = env_switch_string(kReasonVariable);
    unsetenv(kDiscVariable);
    unsetenv(kReasonVariable);
    ae_disc_check_refuse_boot(disc.c_str(), reason.c_str());
}
