// The mod package record: one parsed and validated manifest.toml, and the look-ups over it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace PSXZorvV4 {

enum class ModChannel : uint32_t { stable = 0, experimental = 1, developer = 2 };
enum class ModPackageOrigin : uint32_t { bundled = 0, installed = 1 };
enum class ModOptionKind : uint32_t { boolean = 0, choice = 1, integer = 2, decimal = 3, binding = 4 };
enum class ModDisplayContext : uint32_t { any = 0, offline = 1, online = 2 };
enum class ModConstraintKind : uint32_t { ordered_integer = 0, requires_feature = 1, distinct_values = 2 };
enum class ModOrderDirection : uint32_t { nondecreasing = 0, nonincreasing = 1 };
enum class ModPatchTarget : uint32_t { main_exe = 0, disc_raw = 1, disc_user = 2 };
enum class ModValueEncoding : uint32_t { u8 = 0, u16le = 1, u32le = 2, mips_lui_ori_u32 = 3 };
enum class ModIntegerPredicateOp : uint32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };

// Option id to the value that option must have; empty means always.
using ModConditions = std::map<std::string, std::string>;

struct ModAuthorLink {
    std::string name;
    std::string url;
};

struct ModTarget {
    std::string game_id;
    std::string exe_sha256;
    std::string disc_sha256;
};

struct ModRequirement {
    std::string id;
    std::string version = "*";
};

struct ModFeature {
    std::string id;
    std::string name;
    std::string author;
    std::string description;
    std::string group = "General";
    ModChannel channel = ModChannel::stable;
    bool default_enabled = false;
    bool hidden = false;
    bool legacy = false;
    bool quick = false;
    bool host_only = false;
    bool vsync_off = false;
};

struct ModChoice {
    std::string value;
    std::string label;
};

struct ModOption {
    std::string feature;
    std::string id;
    std::string label;
    std::string description;
    std::string group = "General";
    ModOptionKind kind = ModOptionKind::boolean;
    std::string default_value;
    int64_t min = 0;
    int64_t max = 0;
    int64_t step = 1;
    bool slider = false;
    bool allow_wheel = false;
    int64_t display_divisor = 1;
    std::vector<ModChoice> choices;
    std::string disabled_by;
    ModDisplayContext display_context = ModDisplayContext::any;
};

struct ModResource {
    std::string feature;
    ModConditions conditions;
    std::string id;
    std::string label;
    std::string description;
    std::string file_patterns;
    std::string file_description;
    std::string texture_game_id;
    std::string format = "file";
    bool required = false;
    int64_t size = 0;
    std::string sha256;
    std::string shared_source;
    bool input_only = false;
    bool hidden = false;
    std::string default_path;
};

struct ModConstraint {
    std::string feature;
    ModConstraintKind kind = ModConstraintKind::ordered_integer;
    ModOrderDirection direction = ModOrderDirection::nondecreasing;
    std::vector<std::string> options;
    std::string requires_feature;
    std::string requires_option;
    std::string requires_value;
};

struct ModFeatureRequirement {
    std::string feature;
    std::string package;
    std::string version = "*";
    std::string requires_feature;
    ModConditions conditions;
};

struct ModPatchField {
    uint64_t offset = 0;
    std::vector<uint8_t> replace;
    std::string option;
    ModValueEncoding encoding = ModValueEncoding::u8;
    int64_t addend = 0;
};

struct ModPatch {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::main_exe;
    uint64_t address = 0;
    std::vector<uint8_t> expected;
    std::vector<uint8_t> replace;
    std::string replace_from_option;
    ModValueEncoding replace_from_encoding = ModValueEncoding::u8;
    uint64_t replace_from_offset = 0;
    int64_t replace_from_addend = 0;
    bool omit_when_default = false;
    std::string when_option;
    std::string when_value;
    ModConditions conditions;
    bool has_when_integer = false;
    std::string when_integer_option;
    ModIntegerPredicateOp when_integer_op = ModIntegerPredicateOp::eq;
    int64_t when_integer_value = 0;
    std::vector<ModPatchField> fields;
    int64_t order = 0;
};

struct ModOverlay {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::disc_raw;
    uint64_t offset = 0;
    std::filesystem::path file;
    std::string resource;
    uint64_t resource_offset = 0;
    std::string sha256;
    std::string expected_sha256;
    uint64_t size = 0;
    ModConditions conditions;
    bool has_when_feature = false;
    std::string when_feature_package;
    std::string when_feature_feature;
    bool when_feature_enabled = true;
    int64_t order = 0;
};

struct ModPlugin {
    std::string feature;
    std::string id;
    ModConditions conditions;
    int64_t order = 0;
    bool netplay_local_view = false;
    bool netplay_input = false;
    bool netplay_host_output = false;
    bool netplay_host_only = false;
};

struct ModDerivedDisc {
    std::string kind = "vcdiff";
    std::filesystem::path patch;
    std::string patch_sha256;
    uint64_t output_size = 0;
    std::string output_sha256;
    std::string disc_sha256;  // the image the delta was made for; empty: not declared
    std::string when_option;
    std::string when_value;
    ModConditions conditions;
};

// One package version as its manifest.toml declares it; filled only by read_manifest.
struct ModPackage {
    uint32_t format_version = 0;
    std::string id;
    std::string version;
    std::string name;
    std::string author;
    std::vector<ModAuthorLink> author_links;
    std::string description;
    std::string license;
    std::string source_name;
    std::string source_url;
    std::string resolver = "declarative";
    std::string prepare;
    std::string save_compatibility = "shared";
    ModChannel channel = ModChannel::stable;
    ModPackageOrigin origin = ModPackageOrigin::installed;
    std::filesystem::path root;
    std::vector<ModTarget> targets;
    std::vector<ModRequirement> dependencies;
    std::vector<std::string> conflicts;
    std::vector<std::string> disables;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModConstraint> constraints;
    std::vector<ModFeatureRequirement> requirements;
    std::vector<ModPatch> patches;
    std::vector<ModOverlay> overlays;
    std::vector<ModPlugin> plugins;
    std::vector<ModResource> resources;
    std::vector<ModDerivedDisc> derived_discs;
};

// Whether `text` is a mod identifier: 1 to 96 bytes of a-z, 0-9, "-", "." and "_", neither
// beginning nor ending with ".".
bool valid_mod_id(const std::string& text);

// "stable", "experimental" or "developer" into `channel`; false (channel unchanged) otherwise.
bool mod_channel_from_name(const std::string& name, ModChannel& channel);
std::string mod_channel_name(ModChannel channel);

// The first option (resource) of the package with that feature and id, or null.
const ModOption* find_option(const ModPackage& package, const std::string& feature, const std::string& option);
const ModResource* find_resource(const ModPackage& package, const std::string& feature, const std::string& resource);

// Whether `text` is exactly 64 digits or lowercase letters a to f.
bool lowercase_sha256_text(const std::string& text);

}  // namespace PSXZorvV4
