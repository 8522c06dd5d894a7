// The one-time carry-over of old enhancement settings into built-in package selections.
#pragma once

#include <filesystem>
#include <string>

#include "mods/package_store/package_manager.h"

namespace PSXZorvV4 {

// Applies the old [video] and [audio] settings of `settings` to features the player never chose,
// then saves state.toml when anything changed. False with a reason, selections untouched, on a
// broken settings file, a refused change or a failed save.
bool migrate_legacy_video_settings(ModPackageManager& store, const std::filesystem::path& settings, std::string* error);

}  // namespace PSXZorvV4
