// The launcher table's slots that change what is installed and selected, and its commits. Each
// returns 1, or 0 with the reason in the runtime's `last_error`.
#pragma once

namespace PSXZorvV4 {

int provider_install(void* context, const char* archive);
int provider_remove(void* context, const char* package, const char* version);
int provider_enable(void* context, const char* package, int enabled);
int provider_select(void* context, const char* package, const char* version);
int provider_set_option(void* context, const char* package, const char* option, const char* value);
int provider_feature_resource_set_path(void* context, const char* package, const char* feature, const char* resource,
                                       const char* path);
// Stores the Quick Mods flag (and state.toml); leaves `last_plan` and an earlier error as they were.
int provider_feature_set_quick(void* context, const char* package, const char* feature, int visible);
int provider_commit(void* context, const char* disc);
int provider_commit_netplay(void* context, const char* disc);

}  // namespace PSXZorvV4
