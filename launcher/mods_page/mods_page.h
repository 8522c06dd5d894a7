// The launcher's Mods page: the ROM patch, packages that failed to load, Install, the Features view
// and the Installed packages view over the game's mod provider.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct ZorvLauncherCModFeature;
struct ZorvLauncherCModProvider;

// One row of the feature list: the provider's index and a copy of its record.
struct ModFeatureListItem {
    int index;
    const ZorvLauncherCModFeature* feature;
};

// True for the seven built-in packages that only the PS1 settings page edits.
bool mod_package_hidden(const char* package_id);
// Feature order: group, then name, then package id, then id, each as bytes (empty group first).
bool mod_feature_less(const ModFeatureListItem& a, const ModFeatureListItem& b);
// Switches off every listed feature that is on, all or nothing: a refusal switches the others back on.
void disable_all_mod_features(LauncherModel* model);
// The feature's note and its validation messages.
void draw_mod_feature_diagnostics(const ZorvLauncherCModProvider* provider, const LauncherTheme* theme,
                                  const ZorvLauncherCModFeature* feature);
// The Install button of both views: picks a package file and installs it through the provider.
void draw_mod_install_button(LauncherModel* model, bool feature_view);
// The Features view (view 0 of the Mods page).
void draw_mod_feature_view(LauncherModel* model, const LauncherTheme* theme);
