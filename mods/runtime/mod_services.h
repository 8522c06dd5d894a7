// What the mod runtime offers the package store: the media-preparer and built-in resolver
// registries that plugins and host code fill, the plugin registry query and the media loader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mods/package_store/selection/resolution.h"

namespace PSXZorvV4 {

// What a media preparer sees of one enabled feature.
struct ModPrepareContext {
    const ModPackage* package = nullptr;
    std::string feature;
    std::filesystem::path disc_path;
    std::filesystem::path imports_dir;
    std::filesystem::path data_root;
    std::map<std::string, std::filesystem::path> inputs;
    std::function<bool(float, const std::string&)> progress;
};

using ModPrepareCallable = std::function<bool(const ModPrepareContext&, std::map<std::string, std::filesystem::path>&,
                                              std::string&)>;

struct MediaPreparer {
    ModPrepareCallable first;
    ModPrepareCallable second;
};

using ModBuiltinResolver = std::function<bool(const ModPackage&, const ModSelection&, const ModBuiltinResolverContext&,
                                              std::vector<ModResolution::Write>&, std::vector<std::string>&)>;

// Refuse (false, registry unchanged) an invalid id, an empty (first) callable or an id already
// registered. Entries are never removed.
bool mod_register_media_preparer(const std::string& id, ModPrepareCallable first, ModPrepareCallable second);
const MediaPreparer* find_media_preparer(const std::string& id);
bool mod_register_builtin_resolver(const std::string& id, ModBuiltinResolver resolver);
const ModBuiltinResolver* find_builtin_resolver(const std::string& id);

// Whether the plugin registry holds the id with at least one hook.
bool mod_plugin_registered(const std::string& id);

// Reads the medium at `path` as `format`, checks its size and SHA-256 and hands out the verified
// bytes; false with one line in *error otherwise.
bool load_mod_media(const std::filesystem::path& path, const std::string& format, uint64_t expected_size,
                    const std::string& expected_sha256, std::shared_ptr<const std::vector<uint8_t>>& out,
                    std::string* error);

// The start-up stages the mod runtime times, numbered as the host's launch timing numbers them.
enum class ModTimedStage : uint32_t {
    provider_commit = 0,
    commit = 2,
    disc_hash = 3,
    prepare_resources = 4,
    media_provider = 5,
    resolve = 6,
    overlay_verify = 7,
    derived_disc = 8,
    save_state = 9,
    build_disc_index = 10,
    plugin_activation = 13,
    plugin_callback = 14,
    provider_netplay_commit = 15,
};

// Runs `call` inside the host's timing scope of one stage, when the host installed its timing; the
// scope is marked successful when `call` returns true.
using ModLaunchTiming = bool (*)(ModTimedStage stage, const std::string& package, const std::string& feature,
                                 const std::function<bool()>& call);
void mod_set_launch_timing(ModLaunchTiming timing);
bool mod_timed_call(ModTimedStage stage, const std::string& package, const std::string& feature,
                    const std::function<bool()>& call);

}  // namespace PSXZorvV4
