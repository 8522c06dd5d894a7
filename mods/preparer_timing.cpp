// The host's timing around media-preparer calls; without one the call runs untimed.
#include "mods/mod_services.h"

namespace PSXZorvV4 {

namespace {

ModPreparerTiming s_timing = nullptr;

}  // namespace

void mod_set_preparer_timing(ModPreparerTiming timing) { s_timing = timing; }

bool mod_timed_preparer_call(const std::string& package, const std::string& feature,
                             const std::function<bool()>& call) {
    return s_timing != nullptr ? s_timing(package, feature, call) : call();
}

}  // namespace PSXZorvV4
