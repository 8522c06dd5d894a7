// Mod features and options outside a commit: stored-selection changes, plan queries, live option
// values and the option and resource values plugins read.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "mods/package_store/package_manager.h"

extern "C" {

int psx_mod_feature_enable(const char* package, const char* feature, int enabled);
int psx_mod_feature_set_option(const char* package, const char* feature, const char* option, const char* value);
int psx_mod_feature_selected(const char* package, const char* feature);
int psx_mod_feature_active(const char* package, const char* feature);
int psx_mod_option_live_capable(const char* package, const char* feature);
int psx_mod_option_live_host_only(const char* package, const char* feature);
// 1 accepted, 0 refused, -1 refused because a netplay session runs and the feature is not host-only.
int psx_mod_set_option_live(const char* package, const char* feature, const char* option, const char* value);
int psx_mod_option_value(const char* package, const char* feature, const char* option, char* out, unsigned size);
int psx_mod_current_option_value(const char* option, char* out, int size);
int psx_mod_current_resource_path(const char* resource, char* out, unsigned size);
int psx_mod_save_selection(void);
void mod_runtime_note_vsync_forced_off(void);

}  // extern "C"

namespace PSXZorvV4 {

struct RuntimeMods;

// The common tail of a successful store change: save state.toml, refresh `last_plan`, clear
// `last_error`; 1, or 0 with the save error.
int selection_changed(RuntimeMods& mods);
// Keys "package/feature" of the features whose plugins forced vsync off in this process.
std::set<std::string>& vsync_forced();
int feature_enable_impl(const char* package, const char* feature, int enabled);
int feature_set_option_impl(const char* package, const char* feature, const char* option, const char* value);
// Splits "name=value" at the first "="; without one the whole token is the name.
void feat_token_split(const std::string& token, std::string& name, std::string& value);
// Calls `each` with the name and the value of every comma-separated token of `list`, in order,
// until it returns true; true when it did.
bool feat_csv_find(const std::string& list, const std::function<bool(const std::string&, const std::string&)>& each);
// Applies the options that a netplay feature list gives `feature` to `store` only.
bool feat_csv_apply_options(ModPackageManager& store, const std::string& package, const std::string& feature,
                            const char* list, std::string* error);
std::map<std::string, std::string>& live_option_values();
std::string live_option_key(const std::string& package, const std::string& feature, const std::string& option);
void reset_live_option_overrides();
// The selected version's feature of that id is host-only.
bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature);
// Tests reset the forced-vsync marks through it.
void mod_clear_vsync_forced_for_tests();

}  // namespace PSXZorvV4
