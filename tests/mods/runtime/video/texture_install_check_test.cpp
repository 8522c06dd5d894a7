// The replacement-texture install check: the folder search and file checks of the install
// validation, and a commit that refuses a texture feature whose pack is not installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/toml_read.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "mods/runtime/builtin_plugins.h"
#include "mods/runtime/mod_commit.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/plugin_registry.h"
#include "mods/runtime/runtime_mods.h"
#include "tests/mods/package_store/store_fixture.h"
#include "mods/runtime/video/texture_install_check.h"
#include "tests/mods/runtime/mod_run_fixture.h"
#include "gpu/textures/pack_files.h"
#include "support/scratch_dir.h"

namespace texture_install_check_test {

namespace fs = std::filesystem;
using namespace PSXZorvV4;

namespace {

void touch(const fs::path& path, const std::string& bytes = "img") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

const std::string kName = "texupload-C16-0123456789ABCDEF-16x16-0-0-16x16";

// A replacement picture of w x h under `dir`, named by kName (or `name`) with `extension`.
void image(const fs::path& dir, int w = 16, int h = 16, const std::string& extension = ".png",
           const std::string& name = kName) {
    fs::create_directories(dir);
    ASSERT_TRUE(pack_files::write_png((dir / (name + extension)).string(), w, h, pack_files::solid(w, h, 0xFF0000FFu)));
}

struct Verdict {
    int ok;
    std::string status;
    std::string pack;
};

Verdict validate(const fs::path& folder, const char* game_id) {
    char pack[4096], status[1024];
    texture_pack_ids_reader_install();
    const int ok = gpu_hd_textures_validate_install(folder.c_str(), game_id, pack, sizeof pack, status, sizeof status);
    return {ok, status, pack};
}

TEST(TextureInstallValidation, FindsThePackFolder) {
    testsupport::ScratchDir scratch{"texture_validate"};
    const fs::path base = scratch.path();
    // By name in another spelling, below the selected folder.
    image(base / "named" / "packs" / "slus-000.01" / "replacements", 16, 16, ".PNG");
    touch(base / "named" / "packs" / "slus-000.01" / "replacements" / "notes.txt");
    touch(base / "named" / "packs" / "slus-000.01" / "replacements" / "x.png.bak");
    // By texture-pack.toml.
    image(base / "declared" / "anything" / "replacements" / "sub", 32, 32);  // twice the size: one scale
    image(base / "declared" / "anything" / "replacements", 16, 16, ".png",
          "texupload-C16-1123456789ABCDEF-16x16-0-0-16x16");
    touch(base / "declared" / "anything" / "texture-pack.toml", "game_ids = [\"SLUS_00001\"]\n");
    // Two packs for the id, one inside the other.
    image(base / "twice" / "SLUS-00001" / "replacements");
    image(base / "twice" / "SLUS-00001" / "more" / "SLUS00001" / "replacements");
    // A pack only inside "dumps" is never found.
    image(base / "hidden" / "dumps" / "SLUS-00001" / "replacements");
    // texture-pack.toml without game_ids.
    image(base / "broken" / "replacements");
    touch(base / "broken" / "texture-pack.toml", "name = \"x\"\n");
    // No image files.
    fs::create_directories(base / "empty" / "SLUS-00001" / "replacements");
    // A linked image.
    image(base / "linked" / "SLUS-00001" / "replacements");
    fs::create_symlink(base / "linked" / "SLUS-00001" / "replacements" / (kName + ".png"),
                       base / "linked" / "SLUS-00001" / "replacements" / "texupload-C16-2123456789ABCDEF-16x16-0-0-16x16.png");
    // An empty image file.
    touch(base / "zero" / "SLUS-00001" / "replacements" / (kName + ".png"), "");
    // A file name that is no key, a picture that does not decode, a scale that differs per side.
    image(base / "badname" / "SLUS-00001" / "replacements", 16, 16, ".png", "a");
    touch(base / "undecodable" / "SLUS-00001" / "replacements" / (kName + ".png"), "not a picture");
    image(base / "scale" / "SLUS-00001" / "replacements", 32, 48);
    // Two files for one key: the reader calls the pack ambiguous.
    image(base / "ambiguous" / "SLUS-00001" / "replacements");
    image(base / "ambiguous" / "SLUS-00001" / "replacements", 16, 16, ".webp.png", kName);

    const struct {
        fs::path folder;
        const char* game_id;
        int ok;
        std::string status;  // the start of the verdict
        fs::path pack;
    } cases[] = {
        {base / "named", "SLUS-00001", 1, "Installed - 1 validated images; target SLUS-00001.",
         base / "named" / "packs" / "slus-000.01"},
        {base / "named" / "packs" / "slus-000.01" / "replacements", "SLUS_00001", 1, "Installed - 1 ",
         base / "named" / "packs" / "slus-000.01"},
        {base / "declared", "slus00001", 1, "Installed - 2 ", base / "declared" / "anything"},
        {base / "named", "SCUS-94163", 0, "Not installed - Incompatible or unidentified pack: no target for SCUS-94163.", {}},
        {base / "twice", "SLUS-00001", 0, "Not installed - Several compatible packs found; select the desired pack folder.", {}},
        {base / "hidden", "SLUS-00001", 0, "Not installed - Incompatible or unidentified pack", {}},
        {base / "broken", "SLUS-00001", 0, "Not installed - ", {}},  // the reader's text: below
        {base / "empty", "SLUS-00001", 0, "No texture pack installed", {}},
        {base / "linked", "SLUS-00001", 0, "Not installed - Linked replacement files are not supported.", {}},
        {base / "zero", "SLUS-00001", 0, "Not installed - Replacement image exceeds installer limits.", {}},
        {base / "missing", "SLUS-00001", 0, "No texture pack installed - selected folder is missing.", {}},
        {base / "badname", "SLUS-00001", 0, "Not installed - Invalid replacement filename: a.png", {}},
        {base / "undecodable", "SLUS-00001", 0, "Not installed - Invalid image " + kName + ".png: ", {}},
        {base / "scale", "SLUS-00001", 0, "Not installed - Replacement image has an incompatible scale: " + kName, {}},
        {base / "ambiguous", "SLUS-00001", 0, "Not installed - Ambiguous replacement names.", {}},
        {"", "SLUS-00001", 0, "No texture pack installed", {}},
    };
    for (const auto& c : cases) {
        const Verdict v = validate(c.folder, c.game_id);
        EXPECT_EQ(v.ok, c.ok) << c.folder << ": " << v.status;
        EXPECT_EQ(v.status.rfind(c.status, 0), 0u) << c.folder << ": " << v.status;
        EXPECT_EQ(fs::path(v.pack), c.pack) << c.folder;
    }
    // A texture-pack.toml without game_ids, or one that does not parse, fails with the reader's text.
    std::string reader_text;
    try {
        toml_strings(parse_toml_file((base / "broken" / "texture-pack.toml").string()), "game_ids");
    } catch (const std::exception& e) {
        reader_text = e.what();
    }
    ASSERT_FALSE(reader_text.empty());
    EXPECT_EQ(validate(base / "broken", "SLUS-00001").status, "Not installed - " + reader_text);
    touch(base / "broken" / "texture-pack.toml", "game_ids = [\n");
    const std::string parse_error = validate(base / "broken", "SLUS-00001").status;
    EXPECT_EQ(parse_error.rfind("Not installed - ", 0), 0u);
    EXPECT_NE(parse_error.find("texture-pack.toml"), std::string::npos) << parse_error;
    EXPECT_EQ(parse_error.find("cannot be read."), std::string::npos) << parse_error;
    char small[8], status[256];
    EXPECT_EQ(gpu_hd_textures_validate_install((base / "named").c_str(), "SLUS-00001", small, sizeof small, status,
                                               sizeof status),
              0);
    EXPECT_STREQ(status, "Not installed - Selected path is too long.");
}

TEST(TextureInstallValidation, SearchDepthAndEntryLimits) {
    testsupport::ScratchDir scratch{"texture_limits"};
    const fs::path base = scratch.path();
    // Candidates are tested down to depth 3 of the search.
    image(base / "deep3" / "a" / "b" / "c" / "SLUS-00001" / "replacements");
    image(base / "deep4" / "a" / "b" / "c" / "d" / "SLUS-00001" / "replacements");
    EXPECT_EQ(validate(base / "deep3", "SLUS-00001").ok, 1);
    EXPECT_EQ(validate(base / "deep4", "SLUS-00001").status.rfind("Not installed - Incompatible or unidentified pack", 0),
              0u);
    // 4,096 entries are searched; one more stops the search.
    for (int i = 0; i < 4094; ++i) touch(base / "full" / ("f" + std::to_string(i)));
    image(base / "full" / "SLUS-00001" / "replacements");
    EXPECT_EQ(validate(base / "full", "SLUS-00001").ok, 1) << validate(base / "full", "SLUS-00001").status;
    touch(base / "full" / "one-more");
    EXPECT_EQ(validate(base / "full", "SLUS-00001").status,
              "Not installed - Folder scan limit reached; select the pack folder itself.");
}

std::string texture_package(const std::string& replacements_default) {
    return modtest::package_manifest(
        "hd", "1.0.0", "",
        "[[feature]]\nid = \"tex\"\nname = \"T\"\ndefault_enabled = true\n"
        "[[option]]\nfeature = \"tex\"\nid = \"replacements\"\nlabel = \"R\"\ntype = \"boolean\"\ndefault = \"" +
            replacements_default +
            "\"\n"
            "[[resource]]\nfeature = \"tex\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
            "texture_game_id = \"SLUS-00001\"\n"
            "[[plugin]]\nfeature = \"tex\"\nid = \"psx.hd-textures\"\n");
}

struct TextureCommit : ::testing::Test, modtest::FixtureStore {
    std::string error;
    void SetUp() override {
        mod_clear_plugins_for_tests();
        register_builtin_plugins();  // as the program starts: the built-ins only
        texture_validation_cache().clear();
    }
    void TearDown() override {
        modtest::forget_committed_plan();
        texture_validation_cache().clear();
        mod_clear_plugins_for_tests();
    }
    bool init_and_commit() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool ok = mod_runtime_initialize(root, "SLUS-00001", 0x80010000u, "", &error);
        ok = ok && mod_runtime_commit("", &error, true);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return ok;
    }
    fs::path pack() const { return root / "texture-packs" / "SLUS-00001"; }
};

TEST_F(TextureCommit, CommitChecksTheInstalledPackEveryTime) {
    put("hd", "1.0.0", texture_package("true"));
    EXPECT_FALSE(init_and_commit()) << "the generated pack folder holds no image yet";
    EXPECT_EQ(error, "No texture pack installed");
    EXPECT_FALSE(runtime_mods().plan_committed);
    ASSERT_TRUE(fs::is_directory(pack() / "replacements"));
    const std::string key = "SLUS-00001\n" + pack().string();
    ASSERT_EQ(texture_validation_cache().count(key), 1u);
    EXPECT_FALSE(texture_validation_cache().at(key).passed);

    image(pack() / "replacements");
    EXPECT_TRUE(init_and_commit()) << error << " (a commit validates again)";
    EXPECT_TRUE(texture_validation_cache().at(key).passed);
    EXPECT_EQ(texture_validation_cache().at(key).status.rfind("Installed - 1 ", 0), 0u);
}

// The folders the game's pictures are planted in and dumped to are their user's alone under any umask.
TEST_F(TextureCommit, UnderAnOpenUmaskThePackFoldersAreTheUsersAlone) {
    put("hd", "1.0.0", texture_package("true"));
    testsupport::ScopedUmask open_umask(0);
    init_and_commit();
    for (const fs::path& made : {pack().parent_path(), pack(), pack() / "replacements", pack() / "dumps"}) {
        struct stat st;
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0755u) << made;
    }
}

TEST_F(TextureCommit, ThePluginOpensThePackFolderTheCheckFound) {
    // The package's pack folder holds the game's pack one folder down.
    put("hd", "1.0.0",
        modtest::package_manifest(
            "hd", "1.0.0", "",
            "[[feature]]\nid = \"tex\"\nname = \"T\"\ndefault_enabled = true\n"
            "[[resource]]\nfeature = \"tex\"\nid = \"pack\"\nlabel = \"Pack\"\nformat = \"folder\"\n"
            "default = \"selected\"\ntexture_game_id = \"SLUS-00001\"\n"
            "[[plugin]]\nfeature = \"tex\"\nid = \"psx.hd-textures\"\n"));
    const fs::path selected = root / "installed" / "hd" / "1.0.0" / "selected";
    image(selected / "SLUS-00001" / "replacements");
    ASSERT_TRUE(init_and_commit()) << error;
    testing::internal::CaptureStdout();
    mod_runtime_activate_plugins();
    testing::internal::GetCapturedStdout();
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    const fs::path opened = diag.root;
    const uint64_t replacements = diag.replacement_count;
    gpu_hd_textures_shutdown();
    EXPECT_EQ(opened, fs::absolute(selected / "SLUS-00001"));
    EXPECT_EQ(replacements, 1u) << "the pack's one replacement";
    EXPECT_FALSE(fs::exists(selected / "replacements"));
    EXPECT_FALSE(fs::exists(selected / "dumps"));
}

TEST_F(TextureCommit, ReplacementsOffSkipsTheCheck) {
    put("hd", "1.0.0", texture_package("false"));
    EXPECT_TRUE(init_and_commit()) << error;
    EXPECT_TRUE(texture_validation_cache().empty());
}

TEST_F(TextureCommit, CachedVerdictIsUsedUnlessRechecked) {
    put("hd", "1.0.0", texture_package("true"));
    scan();
    const ModPackage* package = store.selected_package("hd");
    ASSERT_NE(package, nullptr);
    const std::string path = store.feature_resource_path("hd", "tex", "pack");
    texture_validation_cache()["SLUS-00001\n" + path] = TextureValidation{false, "cached verdict", ""};
    std::string message;
    EXPECT_FALSE(texture_install_check(store, *package, "tex", &message, false));
    EXPECT_EQ(message, "cached verdict");
    EXPECT_FALSE(texture_install_check(store, *package, "tex", &message, true));
    EXPECT_NE(message, "cached verdict") << "a recheck replaces the entry";
}

}  // namespace

}  // namespace texture_install_check_test
