// The replacement-texture install check of a plan's texture feature, with its validation cache.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "mods/package_store/package_manager.h"

namespace PSXZorvV4 {

// One install check of a selected folder: whether it passed, the status line, and the pack
// folder it resolved (absolute; empty unless it passed).
struct TextureValidation {
    bool passed = false;
    std::string status;
    std::string pack;
};
// Key: texture game id, a line feed, the selected folder path (UTF-8).
using TextureValidationCache = std::map<std::string, TextureValidation>;
TextureValidationCache& texture_validation_cache();

// The check of `path` for `game_id`, taken from the cache or, when absent or `recheck`, run and
// remembered.
const TextureValidation& texture_validate(const std::string& game_id, const std::string& path, bool recheck);

// The pack folder that a passed check resolved for the selected folder `path`, or `path` itself
// when no check of it passed.
std::string texture_pack_folder(const std::string& path);

// Gives the GPU's install check the guarded TOML reader for a pack's texture-pack.toml game ids.
void texture_pack_ids_reader_install();

// Whether every texture resource of the feature holds a pack for its game id (skipped when the
// feature's "replacements" option is "false"). On failure *message receives the check's verdict.
// With `recheck` every resource is validated again and its cache entry replaced.
bool texture_install_check(const ModPackageManager& store, const ModPackage& package, const std::string& feature,
                           std::string* message, bool recheck);

}  // namespace PSXZorvV4
