// Which mod packages and features the launcher lists: the settings pseudo-package never, hidden
// features only while the provider lets them show and they are enabled.
#include "launcher/setup/mod_listing.h"

#include <cstdint>
#include <cstring>

#include "mods/package_store/selection/launcher_provider.h"

namespace {

constexpr const char* kSettingsPackage = "psx.runtime.settings";

bool settings_package(const ZorvLauncherCModFeature& feature) {
    return strncmp(feature.package_id, kSettingsPackage, sizeof feature.package_id) == 0;
}

bool can_walk(const ZorvLauncherCModProvider* provider) {
    return provider != nullptr && provider->feature_count != nullptr && provider->feature_get != nullptr;
}

}  // namespace

int launcher_mod_hide_hidden_features(const ZorvLauncherCModProvider* provider) {
    if (provider == nullptr) return 0;
    int32_t hide = 0;
    std::memcpy(&hide, reinterpret_cast<const unsigned char*>(provider) + 30 * sizeof(void*), sizeof hide);
    return hide;
}

extern "C" int launcher_mod_feature_listed(const ZorvLauncherCModProvider* provider,
                                           const ZorvLauncherCModFeature* feature) {
    if (feature == nullptr || settings_package(*feature)) return 0;
    if (feature->hidden == 0) return 1;
    return launcher_mod_hide_hidden_features(provider) == 0 && feature->enabled != 0 ? 1 : 0;
}

extern "C" int launcher_mod_feature_concealed(const ZorvLauncherCModProvider* provider,
                                              const ZorvLauncherCModFeature* feature) {
    return provider != nullptr && feature != nullptr && feature->hidden != 0 &&
                   launcher_mod_hide_hidden_features(provider) != 0
               ? 1
               : 0;
}

extern "C" int launcher_mod_package_listed(const ZorvLauncherCModProvider* provider, const char* package_id) {
    if (!can_walk(provider) || package_id == nullptr || launcher_mod_hide_hidden_features(provider) == 0) return 1;
    const int count = provider->feature_count(provider->context);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        ZorvLauncherCModFeature feature{};
        if (provider->feature_get(provider->context, i, &feature) == 0) continue;
        if (strncmp(feature.package_id, package_id, sizeof feature.package_id) != 0) continue;
        if (feature.hidden == 0) return 1;
        any = true;
    }
    return any ? 0 : 1;
}

extern "C" int launcher_mod_listed_feature_count(const ZorvLauncherCModProvider* provider) {
    if (!can_walk(provider)) return 0;
    const int count = provider->feature_count(provider->context);
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        ZorvLauncherCModFeature feature{};
        if (provider->feature_get(provider->context, i, &feature) == 0) continue;
        listed += launcher_mod_feature_listed(provider, &feature);
    }
    return listed;
}
