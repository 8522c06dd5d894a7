// The launcher's mod provider table over small packages: listing records, the selection changes
// that save state.toml, resource paths with texture packs, the commits, and the launcher's reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/disc_and_bios/disc_content.h"
#include "launcher/setup/mod_listing.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/package_store/selection/launcher_provider.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/runtime_mods.h"
#include "tests/mods/package_store/store_fixture.h"
#include "mods/runtime/video/texture_install_check.h"
#include "tests/mods/package_store/zip_fixture.h"
#include "gpu/textures/pack_files.h"
#include "support/files.h"

namespace launcher_provider_test {

namespace fs = std::filesystem;
using namespace PSXZorvV4;
using modtest::package_manifest;

namespace {

const std::string kLinks = [] {
    std::string text;
    for (int i = 1; i <= 9; ++i) {
        text += "[[author_link]]\nname = \"L" + std::to_string(i) + "\"\nurl = \"https://example.com/" +
                std::to_string(i) + "\"\n";
    }
    return text;
}();

// "opts": one feature-less package with options of every kind and display context.
const std::string kOptions =
    "[[option]]\nid = \"flag\"\nlabel = \"Flag\"\ntype = \"boolean\"\ndefault = \"false\"\n"
    "[[option]]\nid = \"dim\"\nlabel = \"Dim\"\ntype = \"boolean\"\ndefault = \"false\"\ndisabled_by = \"flag\"\n"
    "[[option]]\nid = \"mode\"\nlabel = \"Mode\"\ntype = \"choice\"\ndefault = \"a\"\n"
    "choices = [{ value = \"a\", label = \"A\" }, { value = \"b\", label = \"B\" }]\n"
    "[[option]]\nid = \"count\"\nlabel = \"Count\"\ntype = \"integer\"\nmin = -3\nmax = 9\nstep = 3\ndefault = 0\n"
    "[[option]]\nid = \"ratio\"\nlabel = \"Ratio\"\ntype = \"decimal\"\nmin = 0\nmax = 2\ndefault = \"1.5\"\n"
    "[[option]]\nid = \"key\"\nlabel = \"Key\"\ntype = \"binding\"\ndefault = \"none\"\n"
    "[[option]]\nid = \"room\"\nlabel = \"Room\"\ntype = \"choice\"\ndefault = \"x\"\ndisplay_context = \"online\"\n"
    "choices = [{ value = \"x\", label = \"X\" }, { value = \"y\", label = \"Y\" }]\n"
    "[[option]]\nid = \"solo\"\nlabel = \"Solo\"\ntype = \"boolean\"\ndefault = \"true\"\n"
    "display_context = \"offline\"\n";

// "feat": two features, one hidden, with file, folder and texture-pack resources.
const std::string kFeatures =
    "[[feature]]\nid = \"look\"\nname = \"Look\"\nauthor = \"Painter\"\ngroup = \"Video\"\nvsync = \"off\"\n"
    "channel = \"experimental\"\n"
    "[[feature]]\nid = \"shy\"\nname = \"Shy\"\nhidden = true\n"
    "[[option]]\nfeature = \"look\"\nid = \"replacements\"\nlabel = \"Replacements\"\ntype = \"boolean\"\n"
    "default = \"true\"\n"
    "[[resource]]\nfeature = \"look\"\nid = \"file\"\nlabel = \"File\"\nformat = \"file\"\n"
    "[[resource]]\nfeature = \"look\"\nid = \"dir\"\nlabel = \"Dir\"\nformat = \"folder\"\nrequired = true\n"
    "[[resource]]\nfeature = \"look\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"directory\"\n"
    "texture_game_id = \"SLUS-00001\"\n"
    "[[resource]]\nfeature = \"look\"\nid = \"secret\"\nlabel = \"Secret\"\nhidden = true\n";

std::string digits(int n) { return std::string(static_cast<size_t>(n), 'n'); }

// A valid name-keyed replacement picture in `dir`.
void replacement(const fs::path& dir) {
    fs::create_directories(dir);
    ASSERT_TRUE(pack_files::write_png((dir / "texupload-C16-0123456789ABCDEF-16x16-0-0-16x16.png").string(), 16, 16,
                                      pack_files::solid(16, 16, 0xFF0000FFu)));
}

void touch(const fs::path& path, const std::string& bytes = "img") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct LauncherProvider : ::testing::Test, modtest::FixtureStore {
    const ZorvLauncherCModProvider* p = nullptr;

    void SetUp() override {
        put("feat", "1.0.0", package_manifest("feat", "1.0.0", "author = \"Pkg Author\"\n" + kLinks, kFeatures));
        put("opts", "1.0.0", package_manifest("opts", "1.0.0", "", kOptions, "N" + digits(129)));
        put("twice", "1.9.0", package_manifest("twice", "1.9.0"));
        put("twice", "1.10.0", package_manifest("twice", "1.10.0"));
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, "", &error)) << error;
        p = mod_runtime_launcher_provider();
        texture_validation_cache().clear();
        mod_clear_vsync_forced_for_tests();
    }
    void TearDown() override {
        RuntimeMods& mods = runtime_mods();
        mods.initialized = false;
        mods.last_error.clear();
        mods.last_plan = ModResolution{};
        mods.launcher_netplay_context = false;
        mod_runtime_set_hide_hidden_features(false);
        set_required_disc_lists({}, {});
        texture_validation_cache().clear();
    }

    ZorvLauncherCModFeature feature(int index) {
        ZorvLauncherCModFeature out{};
        EXPECT_EQ(p->feature_get(p->context, index, &out), 1);
        return out;
    }
    ZorvLauncherCModResource resource(int index) {
        ZorvLauncherCModResource out{};
        EXPECT_EQ(p->feature_resource_get(p->context, "feat", "look", index, &out), 1);
        return out;
    }
    std::string error() const { return p->error(p->context); }
    std::string state_file() const { return testsupport::read_text(root / "state.toml"); }
};

// A manifest the store ignored is listed with its reason and its file, for the Mods page's header.
TEST_F(LauncherProvider, IgnoredManifestsAreTheLoadFailures) {
    ASSERT_NE(p->load_failure_count, nullptr);
    EXPECT_EQ(p->load_failure_count(p->context), 0);
    const fs::path broken = root / "installed" / "broken" / "1.0.0" / "manifest.toml";
    touch(broken, "format_version = 13\nid = \"broken\"\nversion = [\n");
    std::string error;
    ASSERT_TRUE(mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, "", &error)) << error;
    ASSERT_EQ(p->load_failure_count(p->context), 1);
    ZorvLauncherCModDiagnostic d{};
    ASSERT_EQ(p->load_failure_get(p->context, 0, &d), 1);
    // The record's field holds the path, cut to its size.
    EXPECT_EQ(std::string(d.location), broken.string().substr(0, sizeof d.location - 1));
    EXPECT_STRNE(d.message, "");
    EXPECT_NE(std::string(d.message).rfind(broken.string(), 0), 0u) << "the file is the location: " << d.message;
    EXPECT_EQ(p->load_failure_get(p->context, 1, &d), 0);
    EXPECT_EQ(p->load_failure_get(p->context, -1, &d), 0);
}

TEST_F(LauncherProvider, TableSlotsOfThisProgram) {
    for (const void* slot : {(const void*)p->context, (const void*)p->prepare_check, (const void*)p->state_token,
                             (const void*)p->commit_with_progress, (const void*)p->import_resource}) {
        EXPECT_EQ(slot, nullptr);
    }
    // Packages are ZIP archives.
    EXPECT_STREQ(p->package_extension, ".zip");
    EXPECT_STREQ(p->package_file_type, "Mod package (.zip)");
    EXPECT_EQ(p->supports_preparation, 0);
    EXPECT_NE(p->feature_set_quick, nullptr);
    EXPECT_NE(p->commit_netplay, nullptr);
    mod_runtime_set_hide_hidden_features(true);
    EXPECT_EQ(p->conceal_hidden, 1);
    mod_runtime_set_hide_hidden_features(false);
    EXPECT_EQ(p->conceal_hidden, 0);
}

TEST_F(LauncherProvider, PackagesCountOnceAndVersionsComeInByteOrder) {
    ASSERT_EQ(p->package_count(p->context), 3);
    const char* ids[] = {"feat", "opts", "twice"};
    for (int i = 0; i < 3; ++i) {
        ZorvLauncherCModPackage out{};
        ASSERT_EQ(p->package_get(p->context, i, &out), 1);
        EXPECT_STREQ(out.id, ids[i]);
    }
    ZorvLauncherCModPackage untouched{};
    untouched.link_count = 77;
    for (int index : {-1, 3}) EXPECT_EQ(p->package_get(p->context, index, &untouched), 0);
    EXPECT_EQ(p->package_get(p->context, 0, nullptr), 0);
    EXPECT_EQ(untouched.link_count, 77);

    EXPECT_EQ(p->version_count(p->context, "twice"), 2);
    EXPECT_EQ(p->version_count(p->context, "unknown"), 0);
    EXPECT_EQ(p->version_count(p->context, nullptr), 0);
    ZorvLauncherCModVersion first{}, second{};
    ASSERT_EQ(p->version_get(p->context, "twice", 0, &first), 1);
    ASSERT_EQ(p->version_get(p->context, "twice", 1, &second), 1);
    EXPECT_STREQ(first.version, "1.10.0");
    EXPECT_STREQ(second.version, "1.9.0");
    EXPECT_EQ(first.current, 1);  // the highest installed version stands for an empty selection
    EXPECT_EQ(second.current, 0);
    EXPECT_EQ(p->version_get(p->context, "twice", 2, &first), 0);
    EXPECT_EQ(p->version_get(p->context, "twice", -1, &first), 0);
}

TEST_F(LauncherProvider, PackageRecordFields) {
    ZorvLauncherCModPackage out{};
    ASSERT_EQ(p->package_get(p->context, 0, &out), 1);
    EXPECT_STREQ(out.version, "1.0.0");
    EXPECT_STREQ(out.author, "Pkg Author");
    EXPECT_EQ(out.link_count, 8);
    EXPECT_STREQ(out.links[7].name, "L8");
    EXPECT_STREQ(out.links[7].url, "https://example.com/8");
    EXPECT_EQ(out.removable, 1);
    EXPECT_EQ(out.enabled, 0);
    EXPECT_EQ(out.option_count, 1);

    ASSERT_EQ(p->package_get(p->context, 1, &out), 1);
    EXPECT_EQ(std::strlen(out.name), 127u);
    EXPECT_EQ(std::string(out.name), ("N" + digits(129)).substr(0, 127));
    EXPECT_EQ(out.link_count, 0);

    ASSERT_EQ(p->feature_enable(p->context, "feat", "shy", 1), 1) << error();
    ASSERT_EQ(p->package_get(p->context, 0, &out), 1);
    EXPECT_EQ(out.enabled, 1);
    EXPECT_EQ(out.removable, 0);  // in use
}

TEST_F(LauncherProvider, BundledPackageIsNotRemovable) {
    const fs::path folder = root / "bundled" / "kept" / "1.0.0";
    fs::create_directories(folder);
    ASSERT_TRUE(testsupport::write_text(folder / "manifest.toml", package_manifest("kept", "1.0.0")));
    std::string message;
    ASSERT_TRUE(runtime_mods().manager.scan(&message)) << message;
    ZorvLauncherCModPackage out{};
    ASSERT_EQ(p->package_get(p->context, 1, &out), 1);
    ASSERT_STREQ(out.id, "kept");
    EXPECT_EQ(out.removable, 0);
    EXPECT_EQ(p->remove(p->context, "kept", "1.0.0"), 0);
    EXPECT_EQ(error(), "cannot remove a bundled package; it ships with the game");
}

TEST_F(LauncherProvider, OptionRecordsKindsAndBounds) {
    ZorvLauncherCModPackage package{};
    ASSERT_EQ(p->package_get(p->context, 1, &package), 1);
    ASSERT_EQ(package.option_count, 7);  // offline: "room" is left out
    struct Row {
        const char* id;
        int32_t kind;
        int64_t minimum, maximum, step;
        int32_t choices;
        const char* value;
    };
    const Row rows[] = {
        {"flag", 0, 0, 0, 1, 0, "false"}, {"dim", 0, 0, 0, 1, 0, "false"}, {"mode", 1, 0, 0, 1, 2, "a"},
        {"count", 2, -3, 9, 3, 0, "0"},   {"ratio", 3, 0, 2, 1, 0, "1.5"},  {"key", 2, 0, 0, 1, 0, "none"},
        {"solo", 0, 0, 0, 1, 0, "true"},
    };
    for (int i = 0; i < 7; ++i) {
        ZorvLauncherCModOption out{};
        ASSERT_EQ(p->option_get(p->context, "opts", i, &out), 1) << i;
        EXPECT_STREQ(out.id, rows[i].id);
        EXPECT_EQ(out.kind, rows[i].kind) << rows[i].id;
        EXPECT_EQ(out.minimum, rows[i].minimum) << rows[i].id;
        EXPECT_EQ(out.maximum, rows[i].maximum) << rows[i].id;
        EXPECT_EQ(out.step, rows[i].step) << rows[i].id;
        EXPECT_EQ(out.choice_count, rows[i].choices) << rows[i].id;
        EXPECT_STREQ(out.value, rows[i].value) << rows[i].id;
        EXPECT_STREQ(out.group, "General");
    }
    ZorvLauncherCModOption untouched{};
    untouched.kind = 42;
    EXPECT_EQ(p->option_get(p->context, "opts", 7, &untouched), 0);
    EXPECT_EQ(p->option_get(p->context, "opts", -1, &untouched), 0);
    EXPECT_EQ(p->option_get(p->context, "nope", 0, &untouched), 0);
    EXPECT_EQ(p->option_get(p->context, nullptr, 0, &untouched), 0);
    EXPECT_EQ(untouched.kind, 42);
}

TEST_F(LauncherProvider, PlayContextFiltersOptionsNotChoices) {
    ZorvLauncherCModChoice choice{};
    ASSERT_EQ(p->choice_get(p->context, "opts", "room", 1, &choice), 1);
    EXPECT_STREQ(choice.value, "y");
    EXPECT_STREQ(choice.label, "Y");
    EXPECT_EQ(p->choice_get(p->context, "opts", "room", 2, &choice), 0);
    EXPECT_EQ(p->choice_get(p->context, "opts", "absent", 0, &choice), 0);
    EXPECT_EQ(p->choice_get(p->context, "opts", nullptr, 0, &choice), 0);

    mod_runtime_set_launcher_netplay_context(true);
    ZorvLauncherCModPackage package{};
    ASSERT_EQ(p->package_get(p->context, 1, &package), 1);
    EXPECT_EQ(package.option_count, 7);
    ZorvLauncherCModOption last{};
    ASSERT_EQ(p->option_get(p->context, "opts", 6, &last), 1);
    EXPECT_STREQ(last.id, "room");  // "solo" is offline only
}

TEST_F(LauncherProvider, DisabledByFollowsTheStoredTarget) {
    struct Row {
        const char* option;
        const char* flag;
        int32_t disabled;
    };
    // The store refuses a manifest whose disabled_by names no boolean option of the feature.
    const Row rows[] = {{"dim", "false", 0}, {"dim", "true", 1}, {"flag", "true", 0}};
    for (const Row& row : rows) {
        ASSERT_EQ(p->set_option(p->context, "opts", "flag", row.flag), 1) << error();
        const int index = std::strcmp(row.option, "dim") == 0 ? 1 : 0;
        ZorvLauncherCModOption out{};
        ASSERT_EQ(p->option_get(p->context, "opts", index, &out), 1);
        EXPECT_EQ(out.disabled, row.disabled) << row.option << " with flag " << row.flag;
    }
    ZorvLauncherCModOption flag{};
    ASSERT_EQ(p->option_get(p->context, "opts", 0, &flag), 1);
    EXPECT_STREQ(flag.value, "true");
    EXPECT_STREQ(flag.default_value, "false");
}

TEST_F(LauncherProvider, FeatureRecords) {
    ASSERT_EQ(p->feature_count(p->context), 4);  // look, shy, opts' and twice's whole-package features
    const ZorvLauncherCModFeature look = feature(0);
    EXPECT_STREQ(look.id, "look");
    EXPECT_STREQ(look.package_id, "feat");
    EXPECT_STREQ(look.package_version, "1.0.0");
    EXPECT_STREQ(look.author, "Painter");
    EXPECT_STREQ(look.group, "Video");
    EXPECT_EQ(look.link_count, 8);
    EXPECT_EQ(look.channel, 1);
    EXPECT_EQ(look.forces_vsync_off, 1);
    EXPECT_EQ(look.option_count, 1);
    EXPECT_EQ(look.hidden, 0);
    EXPECT_EQ(look.has_note, 0);
    const ZorvLauncherCModFeature shy = feature(1);
    EXPECT_STREQ(shy.author, "Pkg Author");
    EXPECT_STREQ(shy.group, "General");
    EXPECT_EQ(shy.hidden, 1);
    EXPECT_EQ(shy.forces_vsync_off, 0);
    EXPECT_STREQ(feature(3).package_id, "twice");
    EXPECT_STREQ(feature(3).id, "legacy");

    ZorvLauncherCModFeature untouched{};
    untouched.enabled = 9;
    EXPECT_EQ(p->feature_get(p->context, 4, &untouched), 0);
    EXPECT_EQ(p->feature_get(p->context, -1, &untouched), 0);
    EXPECT_EQ(untouched.enabled, 9);

    ZorvLauncherCModOption option{};
    ASSERT_EQ(p->feature_option_get(p->context, "feat", "look", 0, &option), 1);
    EXPECT_STREQ(option.id, "replacements");
    EXPECT_STREQ(option.value, "true");
    EXPECT_EQ(p->feature_option_get(p->context, "feat", "look", 1, &option), 0);
    EXPECT_EQ(p->feature_option_get(p->context, "feat", "shy", 0, &option), 0);
}

TEST_F(LauncherProvider, VsyncForcedAtRunTimeAndQuickVisibility) {
    vsync_forced().insert("feat/shy");
    EXPECT_EQ(feature(1).forces_vsync_off, 1);

    ASSERT_EQ(p->feature_set_quick(p->context, "feat", "shy", 1), 1) << error();
    EXPECT_EQ(feature(1).quick_visible, 1);
    ASSERT_EQ(p->feature_set_quick(p->context, "feat", "shy", 0), 1) << error();
    EXPECT_EQ(feature(1).quick_visible, 0);
}

TEST_F(LauncherProvider, QuickVisibilityKeepsAnEarlierError) {
    ASSERT_EQ(p->select(p->context, "twice", "3.0.0"), 0);
    const std::string failure = error();
    ASSERT_FALSE(failure.empty());
    runtime_mods().last_plan.diagnostics.push_back({"kept", "", "feat", "look", "", ""});
    ASSERT_EQ(p->feature_set_quick(p->context, "feat", "look", 1), 1);
    EXPECT_EQ(error(), failure);
    EXPECT_EQ(runtime_mods().last_plan.diagnostics.size(), 1u);  // not refreshed
    EXPECT_EQ(p->feature_set_quick(p->context, "feat", nullptr, 1), 0);
}

TEST_F(LauncherProvider, DiagnosticsOfAConflictNameTheOtherSide) {
    runtime_mods().last_plan.diagnostics = {
        {"look and shy clash", "conflict", "feat", "look", "feat", "shy"},
        {"elsewhere", "other", "opts", "legacy", "", ""},
    };
    EXPECT_EQ(p->diagnostic_count(p->context, "feat", "look"), 1);
    EXPECT_EQ(p->diagnostic_count(p->context, "feat", "shy"), 1);
    EXPECT_EQ(p->diagnostic_count(p->context, "feat", nullptr), 0);
    ZorvLauncherCModDiagnostic d{};
    ASSERT_EQ(p->diagnostic_get(p->context, "feat", "shy", 0, &d), 1);
    EXPECT_EQ(d.severity, 2);
    EXPECT_STREQ(d.message, "look and shy clash");
    EXPECT_STREQ(d.other_package, "feat");
    EXPECT_STREQ(d.other_feature, "look");
    ASSERT_EQ(p->diagnostic_get(p->context, "feat", "look", 0, &d), 1);
    EXPECT_STREQ(d.other_feature, "shy");
    EXPECT_EQ(p->diagnostic_get(p->context, "feat", "look", 1, &d), 0);

    const ZorvLauncherCModFeature shy = feature(1);
    EXPECT_EQ(shy.has_note, 1);
    EXPECT_STREQ(shy.note, "look and shy clash");
}

TEST_F(LauncherProvider, ResourceStatusFollowsTheFileSystem) {
    ASSERT_EQ(p->feature_resource_count(p->context, "feat", "look"), 3);  // "secret" is hidden
    const fs::path file = scratch.path() / "data.bin";
    const fs::path folder = scratch.path() / "folder";
    touch(file);
    fs::create_directories(folder);
    ASSERT_EQ(p->feature_resource_set_path(p->context, "feat", "look", "file", file.c_str()), 1) << error();
    ASSERT_EQ(p->feature_resource_set_path(p->context, "feat", "look", "dir", folder.c_str()), 1) << error();
    EXPECT_STREQ(resource(0).status, "Selected");
    EXPECT_EQ(resource(0).verified, 1);
    EXPECT_EQ(std::string(resource(0).path), file.string());
    EXPECT_STREQ(resource(1).status, "Selected");
    EXPECT_EQ(resource(1).verified, 1);
    // The chosen items change type afterwards: a folder where the file was, a file where the folder was.
    fs::remove(file);
    fs::create_directories(file);
    fs::remove(folder);
    touch(folder);
    for (int index : {0, 1}) {
        EXPECT_STREQ(resource(index).status, "Selected path is missing") << index;
        EXPECT_EQ(resource(index).verified, 0) << index;
    }
    fs::remove(folder);
    EXPECT_STREQ(resource(1).status, "Selected path is missing");
    const ZorvLauncherCModResource dir = resource(1);
    EXPECT_EQ(dir.required, 1);
    EXPECT_STREQ(dir.kind, "folder");
    EXPECT_EQ(dir.import, 0);
    ZorvLauncherCModResource untouched{};
    untouched.required = 5;
    EXPECT_EQ(p->feature_resource_get(p->context, "feat", "look", 3, &untouched), 0);
    EXPECT_EQ(p->feature_resource_get(p->context, "nope", "look", 0, &untouched), 0);
    EXPECT_EQ(untouched.required, 5);
    EXPECT_EQ(p->feature_resource_set_path(p->context, "feat", "look", nullptr, "/x"), 0);
}

TEST_F(LauncherProvider, TexturePackChecksAndTheirCache) {
    const fs::path good = scratch.path() / "good";
    replacement(good / "SLUS-00001" / "replacements");
    const fs::path empty = scratch.path() / "empty";
    fs::create_directories(empty);

    ASSERT_EQ(p->feature_resource_set_path(p->context, "feat", "look", "pack", empty.c_str()), 0);
    const std::string refusal = error();
    EXPECT_FALSE(refusal.empty());
    ASSERT_EQ(p->feature_resource_set_path(p->context, "feat", "look", "pack", good.c_str()), 1) << error();
    const ZorvLauncherCModResource first = resource(2);
    EXPECT_EQ(first.verified, 1);
    EXPECT_EQ(fs::path(first.path), fs::absolute(good / "SLUS-00001")) << "the pack folder found is stored";
    // The second read takes the cached verdict.
    for (auto& entry : texture_validation_cache()) entry.second.status = "cached verdict";
    EXPECT_STREQ(resource(2).status, "cached verdict");

    // With replacements off any folder is taken, and the cache starts afresh.
    ASSERT_EQ(p->feature_set_option(p->context, "feat", "look", "replacements", "false"), 1) << error();
    ASSERT_EQ(p->feature_resource_set_path(p->context, "feat", "look", "pack", empty.c_str()), 1) << error();
    EXPECT_TRUE(texture_validation_cache().empty());
    const ZorvLauncherCModResource afresh = resource(2);
    EXPECT_EQ(afresh.verified, 0);
    EXPECT_EQ(std::string(afresh.status), refusal);
    // Turning replacements on needs a pack in the chosen folder.
    EXPECT_EQ(p->feature_set_option(p->context, "feat", "look", "replacements", "true"), 0);
    EXPECT_EQ(error(), refusal);
    EXPECT_EQ(p->feature_enable(p->context, "feat", "look", 1), 1) << error();  // replacements are off
}

TEST_F(LauncherProvider, EnablingNeedsTheTexturePack) {
    const fs::path pack = scratch.path() / "pack";
    replacement(pack / "SLUS-00001" / "replacements");
    ASSERT_EQ(p->feature_resource_set_path(p->context, "feat", "look", "pack", pack.c_str()), 1) << error();
    fs::remove_all(pack / "SLUS-00001");
    EXPECT_EQ(p->feature_enable(p->context, "feat", "look", 0), 1) << error();  // disabling checks nothing
    EXPECT_EQ(p->feature_enable(p->context, "feat", "look", 1), 0);
    EXPECT_FALSE(error().empty());
    EXPECT_EQ(feature(0).enabled, 0);
    replacement(pack / "SLUS-00001" / "replacements");
    texture_validation_cache().clear();
    EXPECT_EQ(p->feature_enable(p->context, "feat", "look", 1), 1) << error();
    EXPECT_EQ(feature(0).enabled, 1);
}

TEST_F(LauncherProvider, ChangesSaveStateAndRefusalsReachTheErrorText) {
    ASSERT_EQ(p->select(p->context, "twice", "1.9.0"), 1) << error();
    EXPECT_NE(state_file().find("1.9.0"), std::string::npos);
    ZorvLauncherCModVersion older{};
    ASSERT_EQ(p->version_get(p->context, "twice", 1, &older), 1);
    EXPECT_EQ(older.current, 1);

    ASSERT_EQ(p->set_option(p->context, "opts", "count", "6"), 1) << error();
    ModPackageManager reread(root);
    std::string message;
    ASSERT_TRUE(reread.scan(&message)) << message;
    ASSERT_TRUE(reread.load_state(&message)) << message;
    EXPECT_EQ(reread.selection_in_force("opts").values["count"], "6");

    struct Row {
        int (*call)(const ZorvLauncherCModProvider*);
        const char* error;
    };
    const Row rows[] = {
        {[](auto* t) { return t->set_option(t->context, "opts", "count", "7"); }, "invalid option value"},
        {[](auto* t) { return t->set_option(t->context, "feat", "replacements", "true"); },
         "feature-style package options must name a feature"},
        {[](auto* t) { return t->select(t->context, "twice", "2.0.0"); }, "package version is not installed"},
        {[](auto* t) { return t->enable(t->context, "nope", 1); }, nullptr},
    };
    for (const Row& row : rows) {
        runtime_mods().last_error.clear();
        EXPECT_EQ(row.call(p), 0);
        if (row.error != nullptr) {
            EXPECT_EQ(error(), row.error);
        }
        EXPECT_FALSE(error().empty());
    }
    EXPECT_EQ(p->enable(p->context, "twice", 1), 1) << error();
    EXPECT_EQ(error(), "");
    EXPECT_EQ(p->remove(p->context, "twice", "1.9.0"), 0);  // selected and in use
    EXPECT_EQ(error(), "cannot remove an active package version");
    EXPECT_EQ(p->version_count(p->context, "twice"), 2);
    EXPECT_EQ(p->remove(p->context, "twice", nullptr), 0);

    EXPECT_EQ(p->remove(p->context, "twice", "1.10.0"), 1) << error();
    EXPECT_EQ(p->version_count(p->context, "twice"), 1);
}

TEST_F(LauncherProvider, InstallSelectsTheNewVersion) {
    const fs::path archive = scratch.path() / "in" / "twice.dezevu";
    fs::create_directories(archive.parent_path());
    ASSERT_TRUE(testsupport::write_bytes(archive, ziptest::make_zip({{"manifest.toml",
                                                                      package_manifest("twice", "1.2.0")}})));
    ASSERT_EQ(p->select(p->context, "twice", "1.9.0"), 1) << error();
    ASSERT_EQ(p->install(p->context, archive.c_str()), 1) << error();
    ASSERT_EQ(p->version_count(p->context, "twice"), 3);
    const char* order[] = {"1.10.0", "1.2.0", "1.9.0"};
    for (int i = 0; i < 3; ++i) {
        ZorvLauncherCModVersion v{};
        ASSERT_EQ(p->version_get(p->context, "twice", i, &v), 1);
        EXPECT_STREQ(v.version, order[i]);
        EXPECT_EQ(v.current, i == 1 ? 1 : 0) << order[i];
    }
    EXPECT_NE(state_file().find("1.2.0"), std::string::npos);

    EXPECT_EQ(p->install(p->context, archive.c_str()), 0);  // the same version again
    EXPECT_FALSE(error().empty());
    EXPECT_EQ(p->install(p->context, nullptr), 0);
}

TEST_F(LauncherProvider, CommitsCheckTheDisc) {
    const fs::path disc = scratch.path() / "disc.iso";
    touch(disc, std::string(4096, 'd'));
    set_required_disc_lists({std::string(64, '0')}, {});
    EXPECT_EQ(p->commit_netplay(p->context, disc.c_str()), 0);
    const std::string netplay_refusal = error();
    EXPECT_FALSE(netplay_refusal.empty());
    EXPECT_EQ(p->commit(p->context, disc.c_str()), 0);
    EXPECT_FALSE(error().empty());
    EXPECT_FALSE(runtime_mods().plan_committed);

    set_required_disc_lists({}, {});
    ASSERT_EQ(p->commit(p->context, disc.c_str()), 1) << error();
    EXPECT_TRUE(runtime_mods().plan_committed);
    runtime_mods().last_error = "stale";
    ASSERT_EQ(p->commit_netplay(p->context, disc.c_str()), 1) << error();
    EXPECT_EQ(error(), "");
    EXPECT_FALSE(runtime_mods().plan.ok);  // the match plays without mods
    EXPECT_EQ(p->commit_netplay(p->context, nullptr), 1);
}

// What the launcher's Mods view calls to decide which features it lists.
TEST_F(LauncherProvider, LauncherListingReadsTheTable) {
    put("psx.runtime.settings", "1.0.0",
        package_manifest("psx.runtime.settings", "1.0.0", "", "[[feature]]\nid = \"general\"\nname = \"General\"\n"));
    std::string message;
    ASSERT_TRUE(runtime_mods().manager.scan(&message)) << message;
    ASSERT_EQ(p->feature_count(p->context), 5);
    EXPECT_EQ(launcher_mod_listed_feature_count(p), 3);  // the settings page and the hidden "shy" are left out
    ASSERT_EQ(p->feature_enable(p->context, "feat", "shy", 1), 1) << error();
    EXPECT_EQ(launcher_mod_listed_feature_count(p), 4);
    mod_runtime_set_hide_hidden_features(true);
    EXPECT_EQ(launcher_mod_listed_feature_count(p), 3);
    EXPECT_EQ(launcher_mod_package_listed(p, "feat"), 1);
}

}  // namespace

}  // namespace launcher_provider_test
