// The resolved plan of mod packages for one game, executable and disc.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mods/package_store/package_model.h"
#include "mods/package_store/selection/selection_model.h"

namespace PSXZorvV4 {

struct ModResolution {
    struct Write {
        struct Field {
            uint64_t offset = 0;
            std::vector<uint8_t> bytes;
        };
        ModPatchTarget target = ModPatchTarget::main_exe;
        uint64_t address = 0;
        std::vector<uint8_t> expected;
        std::vector<uint8_t> bytes;  // whole write; empty in a sparse write
        std::vector<Field> fields;   // sparse write
        std::string package;
        std::string feature;
    };
    struct Overlay {
        ModPatchTarget target = ModPatchTarget::disc_raw;
        uint64_t offset = 0;
        std::vector<uint8_t> payload;
        std::string sha256;
        std::string expected_sha256;
        std::string package;
        std::string feature;
    };
    struct DerivedDisc {
        std::string kind;
        std::string patch;
        std::string patch_sha256;
        uint64_t output_size = 0;
        std::string output_sha256;
        std::string package;
        std::string disc_sha256;  // the image the delta was made for; empty: not declared
    };
    struct Plugin {
        std::string id;
        std::string package;
        std::string feature;
        bool netplay_local_view = false;
        bool netplay_input = false;
        bool netplay_host_output = false;
        bool netplay_host_only = false;
    };
    struct Resource {
        std::string package;
        std::string feature;
        std::string id;
        std::filesystem::path path;
        std::string format;
        std::string sha256;
        std::shared_ptr<const std::vector<uint8_t>> payload;  // verified bytes when sha256 is set
    };
    struct Diagnostic {
        std::string message;
        std::string code;
        std::string package;
        std::string feature;
        std::string related_package;
        std::string related_feature;
    };
    struct ImplicitFeature {
        std::string package;
        std::string feature;
        std::string required_by_package;
        std::string required_by_feature;
    };

    bool ok = false;
    std::string fingerprint;
    std::vector<const ModPackage*> packages;  // into the resolving store's catalogue
    std::vector<Write> writes;
    std::vector<Overlay> overlays;
    std::vector<DerivedDisc> derived_discs;
    std::vector<Plugin> plugins;
    std::vector<Resource> resources;
    std::vector<Diagnostic> diagnostics;
    std::vector<ImplicitFeature> implicit_features;
    std::map<std::string, ModSelection> selections;
    std::vector<std::string> errors;
};

// What a built-in resolver sees: the taking-part packages before ordering and the effective
// selections.
struct ModBuiltinResolverContext {
    const std::map<std::string, ModPackage>& packages;
    const std::map<std::string, ModSelection>& selections;
};

}  // namespace PSXZorvV4
