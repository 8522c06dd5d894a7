// The package store of mod packages; so far its manifest reader.
#pragma once

#include <filesystem>
#include <string>

#include "mods/package_model.h"

namespace PSXZorvV4 {

class ModPackageManager {
public:
    // Reads and checks the manifest.toml at `manifest` into `package`. On the first problem returns
    // false with "<manifest>: <reason>" in *error (when given); `package` then holds a partial record.
    static bool read_manifest(const std::filesystem::path& manifest, ModPackage& package, std::string* error);
};

}  // namespace PSXZorvV4
