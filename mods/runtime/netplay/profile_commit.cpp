// The title netplay profile's session plan: trusted settings and their fingerprint, the title-loading
// selection, and the profile plan's commit with its refusals.
#include <algorithm>
#include <cstdio>

#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/mod_commit.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay/netplay_commit.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/sha256.h"
#include "state/netplay.h"

namespace PSXZorvV4 {

namespace {

std::string text_of(const char* text) { return text != nullptr ? text : ""; }

std::string bounded(const char* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n] != '\0') ++n;
    return std::string(text, n);
}

bool plugin_registered(const char* id) {
    if (id == nullptr) return false;
    const std::vector<std::string> ids = mod_registered_plugin_ids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool refuse(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

std::string sha256_hex(const std::string& text) {
    uint8_t digest[32];
    psx_sha256_compute(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    return std::string(hex, 64);
}

}  // namespace

bool prepare_profile_settings(const DEZEvuNetplayProfile* profile, const PsxLobbyMatchCaps* caps, ModResolution& plan,
                              std::string& fingerprint, std::string* error) {
    RuntimeMods& mods = runtime_mods();
    if (!mods.initialized) return refuse(error, "Title netplay settings catalog is not initialized");
    fingerprint.clear();
    if (profile->settings_package == nullptr) return true;
    const std::string package_id = profile->settings_package;
    const std::string feature_id = profile->settings_feature;
    const ModPackage* package = mods.manager.selected_package(package_id);
    if (package == nullptr || mods.manager.selected_feature(package_id, feature_id) == nullptr)
        return refuse(error, "Title netplay settings feature is not installed");
    ModPackageManager copy = mods.manager;
    std::string message;
    if (!copy.set_feature_enabled(package_id, feature_id, false, &message)) return refuse(error, message);
    const bool use_offer = caps != nullptr && caps->valid != 0 && caps->offer_count != 0;
    std::string list;
    if (use_offer) {
        const PsxLobbyModOffer& offer = caps->offers[0];
        if (caps->offer_count != 1 || bounded(offer.package_id, sizeof(offer.package_id)) != package_id ||
            bounded(offer.version, sizeof(offer.version)) != package->version)
            return refuse(error, "Title netplay profile accepts only its declared settings package");
        list = bounded(offer.features, sizeof(offer.features));
        std::string name, options;
        feat_token_split(list, name, options);
        if (list.find(',') != std::string::npos || name != feature_id)
            return refuse(error, "Title netplay profile accepts only its declared settings feature");
    }
    std::vector<std::string> option_ids;
    for (const ModOption& option : package->options) {
        if (option.feature != feature_id) continue;
        option_ids.push_back(option.id);
        const std::string value =
            use_offer ? option.default_value : mods.manager.feature_option_value(package_id, feature_id, option.id);
        if (!copy.set_feature_option(package_id, feature_id, option.id, value, &message)) return refuse(error, message);
    }
    if (use_offer && !feat_csv_apply_options(copy, package_id, feature_id, list.c_str(), &message))
        return refuse(error, message);
    if (!copy.set_feature_enabled(package_id, feature_id, true, &message)) return refuse(error, message);

    ModSelection selection;
    selection.version = package->version;
    ModFeatureSelection chosen;
    chosen.enabled = true;
    chosen.enabled_set = true;
    const ModSelection held = copy.selection_in_force(package_id);
    const auto found = held.features.find(feature_id);
    if (found != held.features.end()) chosen.values = found->second.values;
    selection.features[feature_id] = chosen;
    plan.selections[package_id] = selection;

    std::sort(option_ids.begin(), option_ids.end());
    std::string text = "psx-trusted-settings-v1\n" + package_id + "\n" + package->version + "\n" + feature_id + "\n";
    for (const std::string& id : option_ids)
        text += id + "=" + copy.feature_option_value(package_id, feature_id, id) + "\n";
    fingerprint = sha256_hex(text);
    return true;
}

bool mod_runtime_netplay_settings_fingerprint(const PsxLobbyMatchCaps* caps, std::string& out, std::string* error) {
    out.clear();
    const DEZEvuNetplayProfile* profile = psx_mod_netplay_profile();
    if (profile == nullptr || profile->settings_package == nullptr || caps == nullptr || caps->valid == 0 ||
        caps->offer_count != 1)
        return refuse(error, "Title netplay settings offer is missing");
    ModResolution plan;
    return prepare_profile_settings(profile, caps, plan, out, error);
}

ModPackageManager title_loading_selection() {
    const RuntimeMods& mods = runtime_mods();
    ModPackageManager store = mods.manager;
    const DEZEvuNetplayProfile* profile = psx_mod_netplay_profile();
    const std::string loading_package = profile != nullptr ? text_of(profile->loading_package) : std::string();
    for (const auto& entry : store.packages) {
        const ModPackage* package = store.selected_package(entry.first);
        if (package == nullptr) continue;
        std::string ignored;
        if (entry.first != loading_package) store.set_enabled(entry.first, false, &ignored);
        for (const ModFeature& feature : package->features) {
            if (psx_mod_netplay_loading_feature(entry.first.c_str(), feature.id.c_str()) != 0) continue;
            store.set_feature_enabled(entry.first, feature.id, false, &ignored);
        }
    }
    return store;
}

bool mod_runtime_commit_netplay(const std::string& disc, std::string* error) {
    mod_runtime_clear_for_netplay(error);
    const DEZEvuNetplayProfile* profile = psx_mod_netplay_profile();
    if (profile == nullptr) return true;
    RuntimeMods& mods = runtime_mods();
    if (!mods.initialized || !plugin_registered(profile->plugin_id))
        return refuse(error, "Title netplay simulation plugin is not registered");
    const PsxLobbyMatchCaps* caps = mod_runtime_lobby_caps();
    const bool lobby = caps != nullptr && caps->valid != 0;
    const int kind = lobby ? caps->offer_count : 0;
    const std::string host_fp = lobby ? bounded(caps->plan_fp, sizeof(caps->plan_fp)) : std::string();
    const bool has_loading = profile->loading_plugin_id != nullptr;
    ModResolution plan;
    std::string settings_fp, message;
    ModPackageManager loading_store = mods.manager;
    bool loading_on = false;
    if (has_loading) {
        const std::string package_id = profile->loading_package;
        const std::string feature_id = profile->loading_feature;
        loading_store = title_loading_selection();
        if (lobby) {
            if (kind > 1) return refuse(error, "Unsupported mod in the title netplay loading plan");
            if (kind == 1) {
                const PsxLobbyModOffer& offer = caps->offers[0];
                if (bounded(offer.package_id, sizeof(offer.package_id)) != package_id ||
                    bounded(offer.features, sizeof(offer.features)) != feature_id)
                    return refuse(error, "Unsupported mod in the title netplay loading plan");
                if (!loading_store.select_version(package_id, bounded(offer.version, sizeof(offer.version)), &message))
                    return refuse(error, message);
            }
            if (!loading_store.set_feature_enabled(package_id, feature_id, kind == 1, &message))
                return refuse(error, message);
        }
        mods.disc_path = disc;
        mods.measured_disc_sha256.clear();
        std::string digest;
        if (!measured_disc_digest(disc, digest, message)) return refuse(error, message);
        mods.measured_disc_sha256 = digest;
        // Resolved over the runtime's own catalogue so that the plan's packages outlive this call.
        std::map<std::string, ModSelection> stored = mods.manager.exchange_selections(loading_store.selections);
        plan = mods.manager.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, false);
        mods.manager.exchange_selections(std::move(stored));
        loading_on = loading_store.feature_enabled(package_id, feature_id);
        const bool plugins_fit =
            loading_on ? plan.plugins.size() == 1 && plan.plugins[0].id == profile->loading_plugin_id &&
                             plugin_registered(profile->loading_plugin_id)
                       : plan.plugins.empty();
        if (!plan.ok || !plan.writes.empty() || !plan.overlays.empty() || !plan.derived_discs.empty() ||
            !plan.resources.empty() || !plugins_fit)
            return refuse(error, "Title loading option must resolve to its native plugin");
        if (kind == 1 && plan.fingerprint != host_fp)
            return refuse(error, "Title loading option differs from the host's verified plan");
        settings_fp = plan.fingerprint;
    } else if (!prepare_profile_settings(profile, caps, plan, settings_fp, error)) {
        return false;
    }
    if (profile->settings_package != nullptr && lobby && kind != 0 && settings_fp != host_fp)
        return refuse(error, "Title netplay settings fingerprint does not match the host offer");
    bool renderer_wanted = psx_mod_netplay_aspect() != 0;
    if (!renderer_wanted && profile->renderer_option != nullptr && profile->settings_package != nullptr) {
        const auto selection = plan.selections.find(profile->settings_package);
        if (selection != plan.selections.end()) {
            const auto feature = selection->second.features.find(profile->settings_feature);
            if (feature != selection->second.features.end()) {
                const auto value = feature->second.values.find(profile->renderer_option);
                renderer_wanted = value != feature->second.values.end() && value->second == profile->renderer_option_value;
            }
        }
    }
    if (renderer_wanted && profile->renderer_plugin_id != nullptr && !plugin_registered(profile->renderer_plugin_id))
        return refuse(error, "Title netplay renderer plugin is not registered");
    if (profile->settings_package == nullptr && !has_loading && lobby && kind != 0)
        return refuse(error, "Title netplay profile does not accept package mod plans");
    if (psx_mod_netplay_set_options_identity(settings_fp.c_str()) == 0)
        return refuse(error, "Title netplay settings identity is invalid");
    if (has_loading) psx_mod_netplay_set_loading(loading_on ? 1 : 0);
    plan.ok = true;
    plan.fingerprint = profile->id;
    if (!settings_fp.empty()) {
        char identity[65];
        if (psx_mod_netplay_content_identity("", identity) == 0) return false;
        plan.fingerprint = identity;
    }
    plan.plugins.push_back({profile->plugin_id, text_of(profile->settings_package), text_of(profile->settings_feature)});
    if (renderer_wanted && profile->renderer_plugin_id != nullptr) plan.plugins.push_back({profile->renderer_plugin_id, "", ""});
    mods.disc_path = disc;
    mods.plan = std::move(plan);
    mods.plan_committed = true;
    reset_live_option_overrides();
    if (has_loading) {
        if (!mods.saved_manager) mods.saved_manager = mods.manager;
        mods.manager.exchange_selections(loading_store.selections);
        mod_runtime_set_session_plan_fp(settings_fp);
        std::printf("psxzorv: title netplay loading = %s\n", loading_on ? "resident assets" : "original disc loader");
    } else {
        mod_runtime_set_session_plan_fp("");
    }
    psx_mod_netplay_set_active(1);
    std::printf("psxzorv: title netplay profile %s (%s)\n", profile->id, profile->plugin_id);
    return true;
}

}  // namespace PSXZorvV4
