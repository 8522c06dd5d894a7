// Mod features and options outside a commit: stored-selection changes, plan queries, live option
// values and the option and resource values plugins read.
#include "mods/package_store/selection/feature_options.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "mods/runtime/plugin_registry.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "mods/runtime/runtime_mods.h"
#include "mods/runtime/video/texture_install_check.h"
#include "state/netplay.h"

namespace PSXZorvV4 {

std::set<std::string>& vsync_forced() {
    static std::set<std::string> keys;
    return keys;
}

int selection_changed(RuntimeMods& mods) {
    // A data folder that cannot hold state.toml (read-only, say) keeps the change for this run.
    std::string unsaved;
    if (!mods.manager.save_state(&unsaved)) {
        std::fprintf(stderr, "psxzorv: mods: %s; the choice applies to this run only\n", unsaved.c_str());
    }
    mods.last_plan = mods.disc_path.empty()
                         ? ModResolution{}
                         : mods.manager.resolve(mods.game_id, mods.disc_sha256, mods.measured_disc_sha256, true);
    mods.last_error.clear();
    mods.launcher_selection_changed = true;
    ++mods.launcher_selection_generation;
    return 1;
}

namespace {

bool plan_has_feature(const RuntimeMods& mods, const char* package, const char* feature) {
    for (const ModResolution::Plugin& plugin : mods.plan.plugins) {
        if (plugin.package == package && plugin.feature == feature) return true;
    }
    return false;
}

bool copy_out(const std::string& text, char* out, size_t size) {
    if (text.empty() || text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

int feature_enable_impl(const char* package, const char* feature, int enabled) {
    if (package == nullptr || feature == nullptr) return 0;
    RuntimeMods& mods = runtime_mods();
    const ModFeature* found = mods.manager.selected_feature(package, feature);
    const ModPackage* selected = mods.manager.selected_package(package);
    if (enabled != 0 && selected != nullptr &&
        !texture_install_check(mods.manager, *selected, feature, &mods.last_error, false)) {
        return 0;
    }
    const bool ok = found != nullptr && found->legacy
                        ? mods.manager.set_enabled(package, enabled != 0, &mods.last_error)
                        : mods.manager.set_feature_enabled(package, feature, enabled != 0, &mods.last_error);
    return ok ? selection_changed(mods) : 0;
}

int feature_set_option_impl(const char* package, const char* feature, const char* option, const char* value) {
    if (package == nullptr || feature == nullptr || option == nullptr || value == nullptr) return 0;
    RuntimeMods& mods = runtime_mods();
    const ModFeature* found = mods.manager.selected_feature(package, feature);
    if (found != nullptr && found->legacy) {
        return mods.manager.set_option(package, option, value, &mods.last_error) ? selection_changed(mods) : 0;
    }
    const ModPackage* selected = mods.manager.selected_package(package);
    if (selected != nullptr && std::strcmp(option, "replacements") == 0 && std::strcmp(value, "true") == 0) {
        for (const ModResource& resource : selected->resources) {
            if (resource.feature != feature || resource.texture_game_id.empty()) continue;
            const std::string path = mods.manager.feature_resource_path(package, feature, resource.id);
            const TextureValidation& check = texture_validate(resource.texture_game_id, path, true);
            if (!check.passed) {
                mods.last_error = check.status;
                return 0;
            }
        }
    }
    return mods.manager.set_feature_option(package, feature, option, value, &mods.last_error) ? selection_changed(mods)
                                                                                              : 0;
}

void feat_token_split(const std::string& token, std::string& name, std::string& value) {
    const size_t eq = token.find('=');
    name = token.substr(0, eq);
    value = eq == std::string::npos ? std::string() : token.substr(eq + 1);
}

bool feat_csv_find(const std::string& list, const std::function<bool(const std::string&, const std::string&)>& each) {
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string token = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        std::string name, value;
        feat_token_split(token, name, value);
        if (each(name, value)) return true;
    }
    return false;
}

bool feat_csv_apply_options(ModPackageManager& store, const std::string& package, const std::string& feature,
                            const char* list, std::string* error) {
    if (list == nullptr) return true;
    // The first token of the feature that carries options gives them all.
    std::string options;
    feat_csv_find(list, [&](const std::string& name, const std::string& value) {
        if (name != feature || value.empty()) return false;
        options = value;
        return true;
    });
    size_t at = 0;
    while (at < options.size()) {
        const size_t plus = options.find('+', at);
        const std::string item = options.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
        at = plus == std::string::npos ? options.size() : plus + 1;
        const size_t tilde = item.find('~');
        if (tilde == std::string::npos || tilde == 0) {
            if (error) *error = package + "/" + feature + ": malformed option in netplay mod plan";
            return false;
        }
        const std::string option = item.substr(0, tilde);
        std::string message;
        if (!store.set_feature_option(package, feature, option, item.substr(tilde + 1), &message)) {
            if (error) {
                *error =
                    message.empty() ? package + "/" + feature + ": unsupported netplay option " + option : message;
            }
            return false;
        }
    }
    return true;
}

std::map<std::string, std::string>& live_option_values() {
    static std::map<std::string, std::string> values;
    return values;
}

std::string live_option_key(const std::string& package, const std::string& feature, const std::string& option) {
    return package + '\x1F' + feature + '\x1F' + option;
}

void reset_live_option_overrides() { live_option_values().clear(); }

bool mod_runtime_feature_host_only(const std::string& package, const std::string& feature) {
    const RuntimeMods& mods = runtime_mods();
    if (!mods.initialized) return false;
    const ModFeature* found = mods.manager.selected_feature(package, feature);
    return found != nullptr && found->host_only;
}

void mod_clear_vsync_forced_for_tests() { vsync_forced().clear(); }

}  // namespace PSXZorvV4

using namespace PSXZorvV4;

extern "C" {

int psx_mod_feature_enable(const char* package, const char* feature, int enabled) {
    return feature_enable_impl(package, feature, enabled);
}

int psx_mod_feature_set_option(const char* package, const char* feature, const char* option, const char* value) {
    return feature_set_option_impl(package, feature, option, value);
}

int psx_mod_feature_selected(const char* package, const char* feature) {
    const RuntimeMods& mods = runtime_mods();
    if (package == nullptr || feature == nullptr || !mods.initialized) return 0;
    return mods.manager.feature_enabled(package, feature) ? 1 : 0;
}

int psx_mod_feature_active(const char* package, const char* feature) {
    if (package == nullptr || feature == nullptr || !plan_active()) return 0;
    return plan_has_feature(runtime_mods(), package, feature) ? 1 : 0;
}

int psx_mod_option_live_capable(const char* package, const char* feature) {
    if (package == nullptr || feature == nullptr || !plan_active()) return 0;
    for (const ModResolution::Plugin& plugin : runtime_mods().plan.plugins) {
        if (plugin.package == package && plugin.feature == feature && mod_option_changed_callback(plugin.id))
            return 1;
    }
    return 0;
}

int psx_mod_option_live_host_only(const char* package, const char* feature) {
    if (package == nullptr || feature == nullptr || !plan_active()) return 0;
    bool any = false;
    for (const ModResolution::Plugin& plugin : runtime_mods().plan.plugins) {
        if (plugin.package != package || plugin.feature != feature) continue;
        if (!plugin.netplay_host_only) return 0;
        any = true;
    }
    return any ? 1 : 0;
}

int psx_mod_set_option_live(const char* package, const char* feature, const char* option, const char* value) {
    if (package == nullptr || feature == nullptr || option == nullptr || value == nullptr) return 0;
    if (psx_netplay_active() != 0 && !mod_runtime_feature_host_only(package, feature)) return -1;
    RuntimeMods& mods = runtime_mods();
    if (!plan_active() || !plan_has_feature(mods, package, feature) || !psx_mod_option_live_capable(package, feature))
        return 0;
    std::map<std::string, std::string>& live = live_option_values();
    const std::string key = live_option_key(package, feature, option);
    const auto previous = live.find(key);
    const bool had_previous = previous != live.end();
    const std::string previous_value = had_previous ? previous->second : std::string();
    live[key] = value;
    bool accepted = false;
    for (const ModResolution::Plugin& plugin : mods.plan.plugins) {
        if (plugin.package != package || plugin.feature != feature) continue;
        const PsxModOptionChangedFn changed = mod_option_changed_callback(plugin.id);
        if (changed == nullptr) continue;
        run_in_plugin_context(&plugin, nullptr, [&] { accepted = changed(option, value) != 0 || accepted; });
    }
    if (accepted) return 1;
    if (had_previous) {
        live[key] = previous_value;
    } else {
        live.erase(key);
    }
    return 0;
}

int psx_mod_option_value(const char* package, const char* feature, const char* option, char* out, unsigned size) {
    if (out != nullptr && size != 0) out[0] = '\0';
    if (package == nullptr || feature == nullptr || option == nullptr || out == nullptr || size == 0 || !plan_active())
        return 0;
    const RuntimeMods& mods = runtime_mods();
    const std::map<std::string, std::string>& live = live_option_values();
    const auto found = live.find(live_option_key(package, feature, option));
    const std::string value =
        found != live.end() ? found->second : mods.manager.feature_option_value(mods.plan, package, feature, option);
    return copy_out(value, out, size) ? 1 : 0;
}

int psx_mod_current_option_value(const char* option, char* out, int size) {
    if (out != nullptr && size > 0) out[0] = '\0';
    const ModResolution::Plugin* plugin = runtime_mods().current_plugin;
    if (plugin == nullptr || size < 0) return 0;
    return psx_mod_option_value(plugin->package.c_str(), plugin->feature.c_str(), option, out,
                                static_cast<unsigned>(size));
}

int psx_mod_current_resource_path(const char* resource, char* out, unsigned size) {
    if (out != nullptr && size != 0) out[0] = '\0';
    const RuntimeMods& mods = runtime_mods();
    const ModResolution::Plugin* plugin = mods.current_plugin;
    if (resource == nullptr || resource[0] == '\0' || out == nullptr || size == 0 || !plan_active() ||
        plugin == nullptr)
        return 0;
    for (const ModResolution::Resource& entry : mods.plan.resources) {
        if (entry.package != plugin->package || entry.feature != plugin->feature || entry.id != resource) continue;
        return copy_out(entry.path.string(), out, size) ? 1 : 0;  // paths are UTF-8 bytes here
    }
    return 0;
}

int psx_mod_save_selection(void) {
    RuntimeMods& mods = runtime_mods();
    if (!mods.initialized) return 0;
    std::string error;
    if (!mods.manager.save_state(&error)) {
        std::fprintf(stderr, "psxzorv: mods: could not save state.toml: %s\n", error.c_str());
        return 0;
    }
    return 1;
}

void mod_runtime_note_vsync_forced_off(void) {
    RuntimeMods& mods = runtime_mods();
    const ModResolution::Plugin* plugin = mods.current_plugin;
    if (plugin == nullptr || plugin->package.empty() || plugin->feature.empty()) return;
    const std::string key = plugin->package + "/" + plugin->feature;
    if (!vsync_forced().insert(key).second) return;
    const ModFeature* feature = mods.manager.selected_feature(plugin->package, plugin->feature);
    if (feature != nullptr && feature->vsync_off) return;
    std::printf("psxzorv: mod %s forces vsync off but its manifest does not declare [[feature]] vsync = \"off\"; the "
                "launcher can show that only from now on, not before the first session\n",
                key.c_str());
}

}  // extern "C"
