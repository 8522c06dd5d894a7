// Stand-in until the mod runtime's package loading is built: the launcher table offers no features
// and no options.
#include "mods/launcher_provider.h"

namespace {

const char* no_error(void*) { return ""; }
int no_features(void*) { return 0; }
int no_feature(void*, int, ZorvLauncherCModFeature*) { return 0; }
int no_option(void*, const char*, const char*, int, ZorvLauncherCModOption*) { return 0; }
int no_choice(void*, const char*, const char*, const char*, int, ZorvLauncherCModChoice*) { return 0; }
int no_enable(void*, const char*, const char*, int) { return 0; }
int no_set(void*, const char*, const char*, const char*, const char*) { return 0; }

const ZorvLauncherCModProvider kProvider = {
    nullptr, {}, no_error, no_features, no_feature, no_option, no_choice, no_enable, no_set, {},
};

}  // namespace

namespace PSXZorvV4 {

const ZorvLauncherCModProvider* mod_runtime_launcher_provider() { return &kProvider; }

void mod_runtime_set_launcher_netplay_context(bool) {}

}  // namespace PSXZorvV4
