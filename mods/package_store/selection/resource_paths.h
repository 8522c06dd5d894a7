// Which resources are active under a selection and which path each one resolves to.
#pragma once

#include <string>

#include "mods/package_store/package_manager.h"

namespace PSXZorvV4 {

// Whether `path` exists and, with links followed, lies strictly inside the existing `folder`.
bool canonically_inside(const std::filesystem::path& path, const std::filesystem::path& folder);
// Every (option, value) of `conditions` equals the option value rule for that option of `feature_id`.
bool conditions_match(const ModPackage& package, const ModSelection& selection, const std::string& feature_id,
                      const ModConditions& conditions);
// The player's path for the resource, else its package default when that exists with the right type
// and stays inside the package folder (also through links), else `generated` when there is no default.
std::string effective_resource_path(const ModPackage& package, const ModSelection& selection,
                                    const std::string& feature_id, const std::string& resource_id,
                                    const std::string& generated);

}  // namespace PSXZorvV4
