// Mods page: the post-processing card while its package is off. The game then takes anti-aliasing,
// bloom and the post-effect chain from the Presentation settings, so the card names those settings
// and their values instead of the package's idle ones.
#pragma once

#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;
struct ZorvLauncherCModFeature;
struct ZorvLauncherCModProvider;

// True for the post-processing package's feature while it is off.
bool post_processing_settings_apply(const ZorvLauncherCModFeature& feature);
// "Label: value" of each Presentation setting in effect, in the words of the settings page; empty
// without the runtime settings in the provider.
std::vector<std::string> post_processing_settings_lines(const ZorvLauncherCModProvider* provider);
// The card's note and those lines, in place of the package's options.
void draw_post_processing_settings(const LauncherModel* model, const LauncherTheme* theme);
