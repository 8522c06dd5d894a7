// Program, data and per-user folders and the path helpers of start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/folders.h"

namespace folders_test {

namespace fs = std::filesystem;

namespace {

class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/psxzorv-folders-XXXXXX";
        root = mkdtemp(pattern);
        const char* appimage = std::getenv("APPIMAGE");
        had_appimage = appimage != nullptr;
        if (had_appimage) saved_appimage = appimage;
        unsetenv("APPIMAGE");
        psx_set_data_dir({});
    }
    void TearDown() override {
        if (had_appimage) {
            setenv("APPIMAGE", saved_appimage.c_str(), 1);
        } else {
            unsetenv("APPIMAGE");
        }
        psx_set_data_dir({});
        fs::remove_all(root);
    }
    void touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    fs::path root;
    bool had_appimage = false;
    std::string saved_appimage;
};

TEST_F(Folders, ProgramFolder) {
    const std::string argv0 = (root / "bin/psxzorv").string();
    EXPECT_EQ(exe_dir_from_argv(argv0.c_str()), root / "bin");
    setenv("APPIMAGE", (root / "apps/Game.AppImage").c_str(), 1);
    EXPECT_EQ(exe_dir_from_argv(argv0.c_str()), root / "apps") << "the AppImage's folder wins";
    setenv("APPIMAGE", "", 1);
    EXPECT_EQ(exe_dir_from_argv(argv0.c_str()), root / "bin") << "an empty APPIMAGE is ignored";
    EXPECT_EQ(exe_dir_from_argv("psxzorv"), fs::current_path()) << "a bare name is the working folder";
    EXPECT_EQ(exe_dir_from_argv(nullptr), fs::path("."));
}

TEST_F(Folders, UpwardSearch) {
    touch(root / "game.toml");
    touch(root / "a/b/psxzorv");
    const std::string argv0 = (root / "a/b/psxzorv").string();
    EXPECT_EQ(resolve_existing_runtime_path("game.toml", argv0.c_str()), root / "game.toml");
    EXPECT_EQ(find_upward(root / "a/b/psxzorv", "game.toml"), root) << "a file starts in its folder";
    EXPECT_TRUE(find_upward(root / "a", "no-such-thing-anywhere.xyz").empty());
    EXPECT_TRUE(resolve_existing_runtime_path((root / "missing.toml").c_str(), argv0.c_str()).empty())
        << "an absolute name that does not exist: no upward search";
    EXPECT_TRUE(resolve_existing_runtime_path("", argv0.c_str()).empty());
}

TEST_F(Folders, CardPathsAreAnchoredOnTheDataFolder) {
    const std::string argv0 = (root / "bin/psxzorv").string();
    EXPECT_EQ(anchor_card_path(argv0.c_str(), "cards/card1.mcd"), root / "bin/cards/card1.mcd");
    psx_set_data_dir(root / "data");
    EXPECT_EQ(anchor_card_path(argv0.c_str(), "sub/../card1.mcd"), root / "data/card1.mcd");
    EXPECT_EQ(anchor_card_path(argv0.c_str(), "../card1.mcd"), root / "card1.mcd");
    EXPECT_EQ(anchor_card_path(argv0.c_str(), "/abs/card.mcd"), fs::path("/abs/card.mcd"));
    EXPECT_EQ(anchor_card_path(argv0.c_str(), ""), fs::path());
    EXPECT_EQ(default_memcard_dir(argv0.c_str()), root / "data");
}

TEST_F(Folders, SeedingCopiesOnlyMissingFilesAndOnlyWithADataFolder) {
    const std::string argv0 = (root / "bin/psxzorv").string();
    touch(root / "bin/keybinds.ini");
    seed_user_file_from_exe_dir(argv0.c_str(), "keybinds.ini");
    EXPECT_FALSE(fs::exists(root / "keybinds.ini")) << "no data folder: nothing happens";
    fs::create_directories(root / "data");
    psx_set_data_dir(root / "data");
    seed_user_file_from_exe_dir(argv0.c_str(), "keybinds.ini");
    EXPECT_TRUE(fs::exists(root / "data/keybinds.ini"));
    seed_user_file_from_exe_dir(argv0.c_str(), "input.ini");
    EXPECT_FALSE(fs::exists(root / "data/input.ini"));
}

TEST_F(Folders, RelativeToFolder) {
    fs::create_directories(root / "x/run");
    EXPECT_EQ(relative_to_folder(root / "x/bios.bin", root / "x", {}), fs::path("bios.bin"));
    EXPECT_EQ(relative_to_folder(root / "x/bios.bin", root / "x/run", root / "x"), fs::path("../bios.bin"));
    EXPECT_EQ(relative_to_folder(root / "x/bios.bin", root / "x/run", {}), root / "x/bios.bin");
    EXPECT_EQ(relative_to_folder(root / "x", root / "x", {}), fs::path("."));
    EXPECT_EQ(relative_to_folder("rel/a.bin", root / "x", {}), fs::path("rel/a.bin"));
}

TEST_F(Folders, HostResolve) {
    EXPECT_EQ(PSXZorvV4::host_resolve("/base", "a/b"), fs::path("/base/a/b"));
    EXPECT_EQ(PSXZorvV4::host_resolve("/base", "/abs"), fs::path("/abs"));
    EXPECT_EQ(PSXZorvV4::host_resolve("rel", "a"), fs::current_path() / "rel/a");
}

}  // namespace

}  // namespace folders_test
