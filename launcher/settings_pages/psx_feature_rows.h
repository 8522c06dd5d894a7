// The PS1 settings page's rows over the mod provider: features and options found by id, the feature
// switch, the runtime settings' rows of one card group with their Advanced section, a package's
// option row and a feature's card.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct ZorvLauncherCModFeature;
struct ZorvLauncherCModOption;
struct ZorvLauncherCModProvider;

// The game's mod provider, or null.
const ZorvLauncherCModProvider* psx_provider(const LauncherModel* model);
// The first feature of a package, or with `feature` given, that exact feature.
bool psx_find_feature(const ZorvLauncherCModProvider* provider, const char* package, const char* feature,
                      ZorvLauncherCModFeature* out);
bool psx_find_option(const ZorvLauncherCModProvider* provider, const ZorvLauncherCModFeature& feature, const char* id,
                     ZorvLauncherCModOption* out);
// The card an option of the runtime settings goes to: "Audio", "Input", "Picture", "Display",
// "System", "Image" or "Effects".
const char* psx_option_group(const char* option_id);
// True for the options shown under a card's "Advanced" header.
bool psx_option_advanced(const char* option_id);
// Every option of a feature, in provider order.
void psx_option_rows(LauncherModel* model, const ZorvLauncherCModFeature& feature);
void psx_switch_row(LauncherModel* model, const LauncherTheme* theme, const char* label,
                    const ZorvLauncherCModFeature& feature);
void psx_runtime_rows(LauncherModel* model, const char* feature_id, const char* group, bool advanced);
void psx_advanced_section(LauncherModel* model, const char* feature_id, const char* group);
// The feature's "Enabled" switch and its option rows, greyed while the selection cannot change and
// the options while the feature is off.
void psx_feature_rows(LauncherModel* model, const LauncherTheme* theme, const ZorvLauncherCModFeature& feature);
void psx_feature_card(LauncherModel* model, const LauncherTheme* theme, const char* title, const char* package);
void psx_package_option_row(LauncherModel* model, const LauncherTheme* theme, const char* package,
                            const char* option_id, const char* row_label);
// A bordered child growing to its content; `end_fit_child` with the result ends it.
unsigned psx_begin_card(const char* id);
