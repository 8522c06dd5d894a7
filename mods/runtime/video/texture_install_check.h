// The replacement-texture install check of a plan's texture feature, with its validation cache.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "mods/package_store/package_manager.h"

namespace PSXZorvV4 {

// Key: texture game id, a line feed, the pack folder path (UTF-8). Value: passed, message.
using TextureValidationCache = std::map<std::string, std::pair<bool, std::string>>;
TextureValidationCache& texture_validation_cache();

// Gives the GPU's install check the guarded TOML reader for a pack's texture-pack.toml game ids.
void texture_pack_ids_reader_install();

// Whether every texture resource of the feature holds a pack for its game id (skipped when the
// feature's "replacements" option is "false"). On failure *message receives the check's verdict.
// With `recheck` every resource is validated again and its cache entry replaced.
bool texture_install_check(const ModPackageManager& store, const ModPackage& package, const std::string& feature,
                           std::string* message, bool recheck);

}  // namespace PSXZorvV4
