// The mod provider table that the launcher edits mods through, and its records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {

struct ZorvLauncherCModFeature {
    char id[96];
    char package_id[96];
    char name[128];
    char category[96];
    char diagnostic[256];
    int32_t diagnostic_is_error;
    int32_t enabled;
    int32_t option_count;
    int32_t hidden;            // the manifest hides the feature
    int32_t vsync_forced_off;  // the feature declares vsync "off" or one of its plugins forced it off
};

struct ZorvLauncherCModOption {
    char key[96];
    char label[128];
    char help[512];
    char group[96];
    char value[128];
    int32_t kind;  // 0 boolean, 1 choice, 2 integer, 3 text
    int64_t min;
    int64_t max;
    int64_t step;
    int32_t choice_count;
};

struct ZorvLauncherCModChoice {
    char value[128];
    char label[128];
};

// 36 pointer-sized slots; slot 0 is the context every operation receives first.
struct ZorvLauncherCModProvider {
    void* context;
    void* slots_1_to_12[12];
    const char* (*error)(void* context);
    int (*feature_count)(void* context);
    int (*feature_get)(void* context, int index, ZorvLauncherCModFeature* out);
    int (*feature_option_get)(void* context, const char* package, const char* feature, int index,
                              ZorvLauncherCModOption* out);
    int (*feature_choice_get)(void* context, const char* package, const char* feature, const char* option, int index,
                              ZorvLauncherCModChoice* out);
    int (*feature_enable)(void* context, const char* package, const char* feature, int enabled);
    int (*feature_set_option)(void* context, const char* package, const char* feature, const char* option,
                              const char* value);
    void* slots_20_to_35[16];
};

static_assert(sizeof(ZorvLauncherCModProvider) == 36 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, error) == 13 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, feature_set_option) == 19 * sizeof(void*));

}  // extern "C"

namespace PSXZorvV4 {

// The mod runtime's table (never null). This build has no mod packages: it lists no features.
const ZorvLauncherCModProvider* mod_runtime_launcher_provider();
// Whether the launcher lists mods for a netplay match. This build's table lists no options, so
// the context changes nothing it shows.
void mod_runtime_set_launcher_netplay_context(bool netplay);

}  // namespace PSXZorvV4
