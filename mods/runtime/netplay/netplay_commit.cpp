// Netplay commit variants: the vanilla clear, the lobby plan, the direct plan and the own-view plan;
// the portable plan fingerprint, the session and resource checks, and the end of netplay.
#include "mods/runtime/netplay/netplay_commit.h"

#include <cstdio>
#include <map>
#include <set>

#include "config/disc_and_bios/disc_content.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/hooks/function_overrides.h"
#include "mods/runtime/mod_commit.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/netplay_profiles.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "state/netplay.h"

namespace PSXZorvV4 {

namespace {

const PsxLobbyMatchCaps* (*s_caps_source)(void) = nullptr;

// A NUL-terminated text of at most `size` bytes.
std::string bounded(const char* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n] != '\0') ++n;
    return std::string(text, n);
}

bool whole_package_feature(const ModPackage& package) {
    return package.features.size() == 1 && package.features.front().legacy;
}

// Puts back the player's stored choices; the catalogue the committed plan points into stays.
// Switches the feature on or off as the offer wants: 1 done, 0 a refused switch-off (passed over),
// -1 a refused switch-on, with the reason in `message`.
int set_wanted_feature(ModPackageManager& store, const std::string& id, const std::string& feature, bool want,
                       std::string& message) {
    std::string reason;
    if (store.set_feature_enabled(id, feature, want, &reason)) return 1;
    if (!want) return 0;
    message = reason;
    return -1;
}

void restore_selections(RuntimeMods& mods, const ModPackageManager& kept) {
    mods.manager.exchange_selections(kept.selections);
}

bool lobby_fail(RuntimeMods& mods, const ModPackageManager& kept, const std::string& kept_fp,
                const std::string& message, std::string* error) {
    restore_selections(mods, kept);
    mod_runtime_set_session_plan_fp(kept_fp);
    if (error) *error = message;
    return false;
}

// The three editing passes of the lobby plan over `store`; false with the message.
bool apply_lobby_offers(ModPackageManager& store, const PsxLobbyMatchCaps& caps, int count, std::string& message) {
    std::map<std::string, const PsxLobbyModOffer*> offered;
    for (int i = 0; i < count; ++i) {
        const PsxLobbyModOffer& offer = caps.offers[i];
        const std::string id = bounded(offer.package_id, sizeof(offer.package_id));
        const std::string version = bounded(offer.version, sizeof(offer.version));
        if (id.empty()) continue;
        offered.emplace(id, &offer);
        if (version.empty()) continue;
        if (!store.select_version(id, version, &message)) {
            if (message.empty()) message = id + " " + version + " is not installed";
            return false;
        }
    }
    // Enabling one feature can pull in or switch off others: repeat until nothing changes.
    for (int pass = 0; pass < 8; ++pass) {
        bool changed = false;
        for (const auto& entry : store.packages) {
            const std::string& id = entry.first;
            const ModPackage* package = store.selected_package(id);
            if (package == nullptr) continue;
            const auto offer = offered.find(id);
            const bool is_offered = offer != offered.end();
            if (whole_package_feature(*package)) {
                if (package_has_enabled_feature(*package) == is_offered) continue;
                if (!store.set_enabled(id, is_offered, &message)) {
                    if (is_offered) return false;
                    continue;
                }
                changed = true;
                continue;
            }
            for (const ModFeature& feature : package->features) {
                if (feature.host_only) continue;
                const bool want = is_offered && feat_csv_wants(offer->second->features, feature.id);
                if (store.feature_enabled(id, feature.id) == want) continue;
                const int set = set_wanted_feature(store, id, feature.id, want, message);
                if (set < 0) return false;
                if (set > 0) changed = true;
            }
        }
        if (!changed) break;
    }
    for (int i = 0; i < count; ++i) {
        const PsxLobbyModOffer& offer = caps.offers[i];
        const std::string id = bounded(offer.package_id, sizeof(offer.package_id));
        if (id.empty()) continue;
        const ModPackage* package = store.selected_package(id);
        if (package == nullptr) {
            message = id + " is not installed";
            return false;
        }
        if (whole_package_feature(*package)) {
            if (!store.set_enabled(id, true, &message)) return false;
            continue;
        }
        const std::string list = bounded(offer.features, sizeof(offer.features));
        std::string unknown;
        if (!list.empty() && feat_csv_find(list, [&](const std::string& name, const std::string&) {
                for (const ModFeature& feature : package->features) {
                    if (feature.id == name) return false;
                }
                unknown = name;
                return true;
            })) {
            message = id + ": unknown netplay feature " + unknown;
            return false;
        }
        for (const ModFeature& feature : package->features) {
            if (feature.host_only) continue;
            const bool want = feat_csv_wants(list.c_str(), feature.id);
            const int set = set_wanted_feature(store, id, feature.id, want, message);
            if (set < 0) return false;
            if (set > 0 && want && !feat_csv_apply_options(store, id, feature.id, list.c_str(), &message)) return false;
        }
    }
    return true;
}

}  // namespace

const PsxLobbyMatchCaps* mod_runtime_lobby_caps() {
    return s_caps_source != nullptr ? s_caps_source() : psx_lobby_match_caps();
}

void mod_runtime_set_lobby_caps_source_for_tests(const PsxLobbyMatchCaps* (*source)(void)) { s_caps_source = source; }

bool feat_csv_wants(const char* list, const std::string& feature) {
    if (list == nullptr || list[0] == '\0') return true;
    return feat_csv_find(list, [&](const std::string& name, const std::string&) { return name == feature; });
}

bool package_has_enabled_feature(const ModPackage& package) {
    const ModPackageManager& store = runtime_mods().manager;
    for (const ModFeature& feature : package.features) {
        if (store.feature_enabled(package.id, feature.id)) return true;
    }
    return false;
}

bool mod_runtime_clear_for_netplay(std::string* error) {
    mod_reset_plugin_sessions();
    psx_mod_netplay_set_active(0);
    psx_mod_netplay_set_loading(0);
    psx_mod_netplay_set_options_identity("");
    RuntimeMods& mods = runtime_mods();
    mods.launcher_selection_changed = false;
    ++mods.launcher_selection_generation;
    if (error) error->clear();
    if (!mods.initialized) return true;
    clear_function_entry_hooks();
    clear_disc_additions(mods);
    mods.plan = ModResolution{};
    mods.plan_committed = true;
    reset_live_option_overrides();
    psx_mod_clear_function_replacements();
    mods.last_plan = ModResolution{};
    mods.raw_write_index.clear();
    mods.user_write_index.clear();
    mods.raw_overlay_index.clear();
    mods.user_overlay_index.clear();
    mods.effective_disc_path.clear();
    mods.main_writes_decided = false;
    mods.disc_patches_enabled = false;
    mods.disc_overlay_disabled = false;
    mods.netplay_view = false;
    mods.last_error.clear();
    disarm_function_overrides();
    std::printf("psxzorv: mods cleared for netplay (vanilla session)\n");
    return true;
}

bool mod_runtime_commit_for_netplay(const std::string& disc, std::string* error) {
    if (psx_mod_netplay_profile() != nullptr) return mod_runtime_commit_netplay(disc, error);
    const PsxLobbyMatchCaps* caps = mod_runtime_lobby_caps();
    if (caps == nullptr || caps->valid == 0) return mod_runtime_commit_for_direct_netplay(disc, error);
    const int count = caps->offer_count < 0 ? 0 : std::min<int>(caps->offer_count, PSX_LOBBY_MAX_OFFERS);
    if (count == 0) {
        mod_runtime_set_session_plan_fp("");
        commit_netplay_own_features(disc, error, true);
        return true;
    }
    const std::string host_fp = bounded(caps->plan_fp, sizeof(caps->plan_fp));
    if (host_fp.empty()) {
        if (error) *error = "Netplay mod plan is missing its fingerprint.";
        return false;
    }
    RuntimeMods& mods = runtime_mods();
    ModPackageManager kept = mods.manager;
    const std::string kept_fp = mod_runtime_session_plan_fp();
    mod_runtime_set_session_plan_fp(host_fp);
    std::string message;
    if (mods.initialized && !apply_lobby_offers(mods.manager, *caps, count, message))
        return lobby_fail(mods, kept, kept_fp, message, error);
    if (!mod_runtime_commit(disc, &message, false)) return lobby_fail(mods, kept, kept_fp, message, error);
    if (!mods.saved_manager) mods.saved_manager = std::move(kept);
    return true;
}

bool mod_runtime_commit_for_direct_netplay(const std::string& disc, std::string* error) {
    if (psx_mod_netplay_profile() != nullptr) return mod_runtime_commit_netplay(disc, error);
    RuntimeMods& mods = runtime_mods();
    if (!mods.initialized) {
        mod_runtime_set_session_plan_fp("");
        return true;
    }
    ModPackageManager kept = mods.manager;
    const std::string kept_fp = mod_runtime_session_plan_fp();
    mod_runtime_set_session_plan_fp("");
    std::string message;
    if (!mod_runtime_commit(disc, &message, false)) return lobby_fail(mods, kept, kept_fp, message, error);
    const std::string fingerprint = mod_runtime_plan_fingerprint_portable(mods.disc_path, nullptr);
    if (fingerprint.size() != 64) {
        return lobby_fail(mods, kept, kept_fp, "LAN mods did not produce a verified content fingerprint.", error);
    }
    mod_runtime_set_session_plan_fp(fingerprint);
    if (!mods.saved_manager) mods.saved_manager = std::move(kept);
    return true;
}

std::vector<std::string> mod_runtime_netplay_view_features(const ModResolution& plan) {
    std::map<std::string, bool> flags;
    const auto put = [&](const std::string& key, bool flag) {
        const auto found = flags.find(key);
        if (found == flags.end()) {
            flags.emplace(key, flag);
        } else {
            found->second = found->second && flag;
        }
    };
    for (const ModResolution::Plugin& plugin : plan.plugins) {
        put(plugin.package + "/" + plugin.feature, plugin.netplay_local_view || plugin.netplay_input ||
                                                        plugin.netplay_host_output || plugin.netplay_host_only);
    }
    for (const ModResolution::Write& write : plan.writes) put(write.package + "/" + write.feature, false);
    for (const ModResolution::Overlay& overlay : plan.overlays) put(overlay.package + "/" + overlay.feature, false);
    for (const ModResolution::DerivedDisc& derived : plan.derived_discs) put(derived.package + "/*", false);
    std::vector<std::string> keys;
    for (const auto& [key, flag] : flags) {
        if (!flag) continue;
        if (flags.count(key.substr(0, key.find('/')) + "/*") != 0) continue;
        keys.push_back(key);
    }
    return keys;
}

void commit_netplay_own_features(const std::string& disc, std::string* error, bool host_only_filter) {
    mod_runtime_clear_for_netplay(nullptr);
    RuntimeMods& mods = runtime_mods();
    if (!mods.initialized) return;
    if (disc != mods.disc_path || mods.measured_disc_sha256.empty()) {
        std::string digest;
        if (!disc_content_sha256(disc, digest, nullptr)) digest.clear();
        mods.disc_path = disc;
        mods.measured_disc_sha256 = digest;
    }
    const ModResolution full = mods.manager.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, false);
    if (!full.ok) return;
    std::vector<std::string> features = mod_runtime_netplay_view_features(full);
    if (host_only_filter) {
        std::vector<std::string> kept;
        for (const std::string& key : features) {
            const size_t slash = key.find('/');
            if (mod_runtime_feature_host_only(key.substr(0, slash), key.substr(slash + 1))) kept.push_back(key);
        }
        features = std::move(kept);
    }
    if (features.empty()) return;
    const std::set<std::string> wanted(features.begin(), features.end());
    std::map<std::string, ModSelection> view = mods.manager.selections;
    for (const auto& entry : mods.manager.packages) {
        const ModPackage* package = mods.manager.selected_package(entry.first);
        if (package == nullptr) continue;
        ModSelection& selection = view[entry.first];
        for (const ModFeature& feature : package->features) {
            if (feature.legacy || wanted.count(entry.first + "/" + feature.id) != 0) continue;
            ModFeatureSelection& chosen = selection.features[feature.id];
            chosen.enabled = false;
            chosen.enabled_set = true;
        }
    }
    std::map<std::string, ModSelection> stored = mods.manager.exchange_selections(std::move(view));
    const ModResolution plan = mods.manager.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, false);
    mods.manager.exchange_selections(std::move(stored));
    if (install_plan(mods, plan, false, false, nullptr)) {
        mods.netplay_view = true;
        for (const std::string& key : features)
            std::printf("psxzorv: netplay keeps %s for this player's own view only\n", key.c_str());
        if (error) error->clear();
        return;
    }
    std::fprintf(stderr, "psxzorv: netplay own-view mods unavailable (%s)\n", mods.last_error.c_str());
    mod_runtime_clear_for_netplay(error);
}

bool mod_runtime_commit_netplay_view(const std::string& disc, std::string* error) {
    if (psx_mod_netplay_profile() != nullptr) return mod_runtime_commit_netplay(disc, error);
    commit_netplay_own_features(disc, error, false);
    return true;
}

bool netplay_resources_verified(const ModResolution& plan, std::string* error) {
    for (const ModResolution::Resource& resource : plan.resources) {
        if (resource.payload != nullptr && resource.sha256.size() == 64) continue;
        if (error) {
            *error = resource.package + "/" + resource.feature +
                     ": netplay requires a verified size and SHA-256 for resource " + resource.id;
        }
        return false;
    }
    return true;
}

std::string mod_runtime_plan_fingerprint_portable(const std::string& disc, std::string* error) {
    RuntimeMods& mods = runtime_mods();
    if (!mods.initialized) return "";
    const DEZEvuNetplayProfile* profile = psx_mod_netplay_profile();
    std::string message;
    ModResolution plan;
    if (profile != nullptr && profile->loading_plugin_id != nullptr) {
        mods.disc_path = disc;
        mods.measured_disc_sha256.clear();
        std::string digest;
        if (!measured_disc_digest(disc, digest, message)) {
            if (error) *error = message;
            return "";
        }
        mods.measured_disc_sha256 = digest;
        const ModPackageManager loading = title_loading_selection();
        plan = loading.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, false);
    } else {
        if ((!disc.empty() && disc != mods.disc_path) || mods.measured_disc_sha256.empty()) {
            const std::string path = disc.empty() ? mods.disc_path : disc;
            std::string digest;
            if (!measured_disc_digest(path, digest, message)) {
                if (error) *error = message;
                return "";
            }
            mods.disc_path = path;
            mods.measured_disc_sha256 = digest;
        }
        plan = mods.manager.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, false);
    }
    if (!plan.ok) {
        if (error && !plan.errors.empty()) *error = plan.errors.front();
        return "";
    }
    if (!netplay_resources_verified(plan, error)) return "";
    return plan.fingerprint;
}

std::string mod_runtime_plan_fingerprint_portable() {
    return mod_runtime_plan_fingerprint_portable(runtime_mods().disc_path, nullptr);
}

bool mod_runtime_verify_session_plan_fp(std::string* error) {
    const std::string session = mod_runtime_session_plan_fp();
    if (session.empty()) return true;
    const std::string local = mod_runtime_plan_fingerprint_portable(runtime_mods().disc_path, nullptr);
    if (!local.empty() && local == session) return true;
    if (error) {
        *error = "this machine resolves the session's mods differently from the host";
        if (!local.empty()) *error += " (host " + session.substr(0, 16) + ", here " + local.substr(0, 16) + ")";
    }
    return false;
}

bool mod_runtime_netplay_input_active() {
    const RuntimeMods& mods = runtime_mods();
    if (!mods.netplay_view || !plan_active()) return false;
    for (const ModResolution::Plugin& plugin : mods.plan.plugins) {
        if (plugin.netplay_input) return true;
    }
    return false;
}

bool mod_runtime_netplay_view_active() {
    const RuntimeMods& mods = runtime_mods();
    return mods.netplay_view && plan_active() && !mods.plan.plugins.empty();
}

void mod_runtime_end_netplay() {
    RuntimeMods& mods = runtime_mods();
    if (psx_mod_netplay_is_active() != 0) mod_runtime_clear_for_netplay(nullptr);
    if (!mods.saved_manager) return;
    mod_runtime_clear_for_netplay(nullptr);
    restore_selections(mods, *mods.saved_manager);
    mods.saved_manager.reset();
    mod_runtime_set_session_plan_fp("");
    mods.last_plan = mods.disc_path.empty()
                         ? ModResolution{}
                         : mods.manager.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, true);
}

}  // namespace PSXZorvV4
