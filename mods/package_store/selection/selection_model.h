// The player's stored choice for one package and its features, and the catalogue of versions.
#pragma once

#include <map>
#include <string>

#include "mods/package_store/package_model.h"

namespace PSXZorvV4 {

struct ModFeatureSelection {
    bool enabled = false;
    bool enabled_set = false;  // `enabled` holds a decision; otherwise the manifest default applies
    std::map<std::string, std::string> values;
    std::map<std::string, std::string> resource_paths;
};

struct ModSelection {
    bool enabled = false;
    std::string version;  // empty: the highest installed version
    std::map<std::string, std::string> values;
    std::map<std::string, ModFeatureSelection> features;
};

using ModCatalogue = std::map<std::string, std::map<std::string, ModPackage>>;

}  // namespace PSXZorvV4
