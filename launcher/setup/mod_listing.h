// Which mod packages and features the launcher lists.
#pragma once

struct ZorvLauncherCModProvider;
struct ZorvLauncherCModFeature;

extern "C" {

// 1 when the feature is shown in the launcher's mod lists.
int launcher_mod_feature_listed(const ZorvLauncherCModProvider* provider, const ZorvLauncherCModFeature* feature);
// 1 when the provider hides hidden features and this one is hidden.
int launcher_mod_feature_concealed(const ZorvLauncherCModProvider* provider, const ZorvLauncherCModFeature* feature);
// 1 unless hiding is on and every feature of the package is hidden (a package with none is listed).
int launcher_mod_package_listed(const ZorvLauncherCModProvider* provider, const char* package_id);
// Listed features across all packages; 0 without a provider or its listing slots.
int launcher_mod_listed_feature_count(const ZorvLauncherCModProvider* provider);

}  // extern "C"

// The provider's `hide_hidden_features` word (the first half of slot 30); 0 without a provider.
int launcher_mod_hide_hidden_features(const ZorvLauncherCModProvider* provider);
