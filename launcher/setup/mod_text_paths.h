// Mod text options that hold file paths: the file dialog's filter for each, kept per provider,
// package, feature and option.
#pragma once

#include <cstddef>
#include <cstdint>

struct ZorvLauncherCModProvider;

extern "C" {

struct ZorvLauncherCModTextPath {
    char description[128];  // the dialog's filter description
    int32_t pattern_count;  // 0..8
    char patterns[8][64];   // the first pattern_count are used
};
static_assert(sizeof(ZorvLauncherCModTextPath) == 644);
static_assert(offsetof(ZorvLauncherCModTextPath, patterns) == 132);

// With a record, registers or replaces the entry of the four keys (a null feature id counts as
// empty); with null, removes it. 1 on success (also removing what is not there); 0 for a rejected
// argument or when 128 entries are already registered.
int zorv_launcher_register_mod_text_path_v1(const ZorvLauncherCModProvider* provider, const char* package_id,
                                            const char* feature_id, const char* option_id,
                                            const ZorvLauncherCModTextPath* record);
// Zero-fills `out` (when given), then 1 with the registered record copied, or 0 when none.
int zorv_launcher_get_mod_text_path_v1(const ZorvLauncherCModProvider* provider, const char* package_id,
                                       const char* feature_id, const char* option_id, ZorvLauncherCModTextPath* out);
// Removes every entry of `provider`.
void zorv_launcher_unregister_mod_text_paths(const ZorvLauncherCModProvider* provider);
// Stores a chosen path as the option's value through the provider (the feature's option when a
// feature id is given, else the package's); 1 when the provider reports success, 0 for a null
// argument, a value of 128 bytes or more, or a missing provider slot.
int launcher_mod_text_path_set(const ZorvLauncherCModProvider* provider, const char* package_id,
                               const char* feature_id, const char* option_id, const char* value);

}  // extern "C"
