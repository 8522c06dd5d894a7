// The mod provider table that the launcher lists, edits and commits mods through, and its records.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZorvLauncherCModAuthorLink {
    char name[64];
    char url[256];
};

struct ZorvLauncherCModPackage {
    char id[96];
    char version[32];
    char name[128];
    char author[96];
    ZorvLauncherCModAuthorLink links[8];
    int32_t link_count;
    char description[512];
    char license[64];
    char source_name[128];
    char source_url[256];
    char notice[256];
    int32_t enabled;  // a feature of the package is on
    int32_t option_count;
    int32_t removable;
    int32_t has_notice;
};

struct ZorvLauncherCModFeature {
    char id[96];
    char package_id[96];
    char package_version[32];
    char package_name[128];
    char name[128];
    char author[96];
    ZorvLauncherCModAuthorLink links[8];
    int32_t link_count;
    char description[512];
    char source_name[128];
    char source_url[256];
    char group[96];
    char note[256];  // the first plan message about the feature
    int32_t enabled;
    int32_t option_count;
    int32_t has_note;
    int32_t camera_input;
    int32_t hidden;   // the manifest hides the feature
    int32_t channel;  // 0 stable, 1 experimental, 2 developer
    int32_t quick_visible;
    int32_t forces_vsync_off;  // the feature declares vsync "off" or one of its plugins forced it off
};

struct ZorvLauncherCModOption {
    char id[96];
    char label[128];
    char help[512];
    char group[96];
    char value[128];
    char default_value[128];
    int32_t kind;  // 0 boolean, 1 choice, 2 integer, 3 text, 4 binding
    int64_t minimum;
    int64_t maximum;
    int64_t step;
    int32_t choice_count;
    int32_t disabled;
    int32_t slider;
    int32_t allow_wheel;
    int64_t display_divisor;
};

struct ZorvLauncherCModChoice {
    char value[128];
    char label[128];
};

struct ZorvLauncherCModVersion {
    char version[32];
    int32_t current;
};

struct ZorvLauncherCModDiagnostic {
    int32_t severity;
    char location[192];
    char message[512];
    char other_package[96];
    char other_feature[96];
};

struct ZorvLauncherCModResource {
    char id[96];
    char label[128];
    char description[512];
    char path[1024];
    char status[256];
    char patterns[128];
    char file_description[128];
    int32_t required;
    int32_t verified;
    char kind[64];  // "file", "directory" or "folder"
    int32_t import;
};

static_assert(sizeof(ZorvLauncherCModAuthorLink) == 320);
static_assert(sizeof(ZorvLauncherCModPackage) == 4148);
static_assert(offsetof(ZorvLauncherCModPackage, link_count) == 2912);
static_assert(offsetof(ZorvLauncherCModPackage, enabled) == 4132);
static_assert(sizeof(ZorvLauncherCModFeature) == 4420);
static_assert(offsetof(ZorvLauncherCModFeature, note) == 4132);
static_assert(offsetof(ZorvLauncherCModFeature, forces_vsync_off) == 4416);
static_assert(sizeof(ZorvLauncherCModOption) == 1144);
static_assert(offsetof(ZorvLauncherCModOption, minimum) == 1096);
static_assert(offsetof(ZorvLauncherCModOption, choice_count) == 1120);
static_assert(offsetof(ZorvLauncherCModOption, display_divisor) == 1136);
static_assert(sizeof(ZorvLauncherCModChoice) == 256);
static_assert(sizeof(ZorvLauncherCModVersion) == 36);
static_assert(sizeof(ZorvLauncherCModDiagnostic) == 900);
static_assert(offsetof(ZorvLauncherCModDiagnostic, other_package) == 708);
static_assert(sizeof(ZorvLauncherCModResource) == 2348);
static_assert(offsetof(ZorvLauncherCModResource, required) == 2272);
static_assert(offsetof(ZorvLauncherCModResource, import) == 2344);

typedef int (*ZorvLauncherCModProgress)(void* context, float fraction, const char* text);

// 36 pointer-sized slots; every operation receives `context` first. An empty slot is not offered.
struct ZorvLauncherCModProvider {
    void* context;
    int (*package_count)(void* context);
    int (*package_get)(void* context, int index, ZorvLauncherCModPackage* out);
    int (*option_get)(void* context, const char* package, int index, ZorvLauncherCModOption* out);
    int (*choice_get)(void* context, const char* package, const char* option, int index, ZorvLauncherCModChoice* out);
    int (*version_count)(void* context, const char* package);
    int (*version_get)(void* context, const char* package, int index, ZorvLauncherCModVersion* out);
    int (*install)(void* context, const char* archive);
    int (*remove)(void* context, const char* package, const char* version);
    int (*enable)(void* context, const char* package, int enabled);
    int (*select)(void* context, const char* package, const char* version);
    int (*set_option)(void* context, const char* package, const char* option, const char* value);
    int (*commit)(void* context, const char* disc);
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
    int (*diagnostic_count)(void* context, const char* package, const char* feature);
    int (*diagnostic_get)(void* context, const char* package, const char* feature, int index,
                          ZorvLauncherCModDiagnostic* out);
    const char* package_extension;
    const char* package_file_type;
    int (*commit_netplay)(void* context, const char* disc);
    int (*feature_resource_count)(void* context, const char* package, const char* feature);
    int (*feature_resource_get)(void* context, const char* package, const char* feature, int index,
                                ZorvLauncherCModResource* out);
    int (*feature_resource_set_path)(void* context, const char* package, const char* feature, const char* resource,
                                     const char* path);
    int (*load_failure_count)(void* context);
    int (*load_failure_get)(void* context, int index, ZorvLauncherCModDiagnostic* out);
    int32_t conceal_hidden;
    int32_t supports_preparation;
    int (*prepare_check)(void* context, const char* disc);
    uint64_t (*state_token)(void* context);
    int (*feature_set_quick)(void* context, const char* package, const char* feature, int visible);
    int (*commit_with_progress)(void* context, const char* disc, ZorvLauncherCModProgress progress,
                                void* progress_context);
    int (*import_resource)(void* context, const char* package, const char* feature, const char* resource,
                           const char* source, const char* disc, ZorvLauncherCModProgress progress,
                           void* progress_context, char* error, size_t error_size);
};

static_assert(sizeof(ZorvLauncherCModProvider) == 36 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, commit) == 12 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, error) == 13 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, feature_set_option) == 19 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, package_extension) == 22 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, commit_netplay) == 24 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, conceal_hidden) == 30 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, supports_preparation) == 30 * sizeof(void*) + 4);
static_assert(offsetof(ZorvLauncherCModProvider, feature_set_quick) == 33 * sizeof(void*));
static_assert(offsetof(ZorvLauncherCModProvider, import_resource) == 35 * sizeof(void*));

}  // extern "C"

namespace PSXZorvV4 {

// The mod runtime's table (never null); fills slot 33 on each call.
const ZorvLauncherCModProvider* mod_runtime_launcher_provider();
// Whether the launcher lists mods for a netplay match: the options it shows are then the online ones.
void mod_runtime_set_launcher_netplay_context(bool netplay);

}  // namespace PSXZorvV4
