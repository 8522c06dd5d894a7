// The host's timing around media-preparer calls and plugin activation; without one the call runs
// untimed.
#include "mods/runtime/mod_services.h"

namespace PSXZorvV4 {

namespace {

ModLaunchTiming s_timing = nullptr;

}  // namespace

void mod_set_launch_timing(ModLaunchTiming timing) { s_timing = timing; }

bool mod_timed_call(ModTimedStage stage, const std::string& package, const std::string& feature,
                    const std::function<bool()>& call) {
    return s_timing != nullptr ? s_timing(stage, package, feature, call) : call();
}

}  // namespace PSXZorvV4
