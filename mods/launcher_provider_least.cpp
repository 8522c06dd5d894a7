// Stand-in until the mod runtime's package loading is built: the launcher table offers no features
// and no options; its commit slot commits the stored selection before PLAY.
#include "mods/launcher_provider.h"

#include <string>

#include "mods/mod_commit.h"

namespace {

std::string s_last_error;

const char* provider_error(void*) { return s_last_error.c_str(); }

// Slot 12: commits the selection for the disc, persisting it.
int provider_commit(void*, const char* disc) {
    std::string error;
    if (!PSXZorvV4::mod_runtime_prepare_for_launcher(disc != nullptr ? disc : "", &error, {})) {
        s_last_error = error;
        return 0;
    }
    s_last_error.clear();
    return 1;
}

int no_features(void*) { return 0; }
int no_feature(void*, int, ZorvLauncherCModFeature*) { return 0; }
int no_option(void*, const char*, const char*, int, ZorvLauncherCModOption*) { return 0; }
int no_choice(void*, const char*, const char*, const char*, int, ZorvLauncherCModChoice*) { return 0; }
int no_enable(void*, const char*, const char*, int) { return 0; }
int no_set(void*, const char*, const char*, const char*, const char*) { return 0; }

const ZorvLauncherCModProvider kProvider = {
    nullptr,
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     reinterpret_cast<void*>(&provider_commit)},
    provider_error, no_features, no_feature, no_option, no_choice, no_enable, no_set, {},
};

}  // namespace

namespace PSXZorvV4 {

const ZorvLauncherCModProvider* mod_runtime_launcher_provider() { return &kProvider; }

void mod_runtime_set_launcher_netplay_context(bool) {}

}  // namespace PSXZorvV4
