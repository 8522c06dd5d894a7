// Program, data and per-user folders and the path helpers of start-up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "config/folders.h"
#include "runtime/path_trust.h"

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
    // A file of mode 0644 in folders of mode 0755, whatever the umask.
    void touch(const fs::path& path) {
        ASSERT_EQ(path_make_folders(path.parent_path().string()), 0);
        std::ofstream(path) << "x";
        fs::permissions(path, fs::perms(0644));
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
    EXPECT_EQ(exe_dir_from_argv("./bin/psxzorv").lexically_normal(), fs::current_path() / "bin") << "a relative path";
    // A name found on the search path says nothing of where the program is: its folder is that of
    // the running executable, never the working folder, which may be anyone's.
    const fs::path running = fs::canonical("/proc/self/exe");
    setenv("APPIMAGE", "", 1);
    EXPECT_EQ(exe_dir_from_argv("psxzorv"), running.parent_path());
    EXPECT_EQ(exe_file_from_argv("psxzorv"), running);
    EXPECT_EQ(exe_dir_from_argv(nullptr), running.parent_path());
    EXPECT_EQ(exe_dir_from_argv(""), running.parent_path());
}

// Started by a bare name inside a folder another user could have filled, the start-up takes none of
// that folder's files: the game.toml it finds is never the working folder's.
TEST_F(Folders, BareNameNeverTakesTheWorkingFolder) {
    const fs::path planted = root / "planted";
    touch(planted / "game.toml");
    touch(planted / "tools/prepare_disc.py");
    const fs::path before = fs::current_path();
    fs::current_path(planted);
    const fs::path game = resolve_existing_runtime_path("game.toml", "psxzorv");
    const fs::path script = find_upward_trusted(exe_dir_from_argv("psxzorv"), "tools/prepare_disc.py", path_trust_user());
    fs::current_path(before);
    EXPECT_NE(game, planted / "game.toml");
    EXPECT_NE(script, planted);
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

// A file found above the program folder counts only when it, the folders of its relative path and
// every folder from its own down to the program's belong to the user (or root) and neither group nor
// others can write them; one passed over is named with the reason and the search goes on upwards.
TEST_F(Folders, UpwardMatchesOthersCanWriteArePassedOver) {
    const fs::path program = root / "up/a/b/prod";
    touch(program / "psxzorv");
    const std::string argv0 = (program / "psxzorv").string();
    const struct {
        const char* label;
        const char* relative;
        fs::path changed;  // relative to root; chmod'ed to `mode`
        unsigned mode;
        fs::path found;    // the folder the search returns, empty for none
        const char* line;  // what standard error says
    } cases[] = {
        {"trusted", "game.toml", "", 0, "up", ""},
        {"file writable by all", "game.toml", "up/game.toml", 0666, "", "up/game.toml is writable by every user"},
        {"file writable by its group", "game.toml", "up/game.toml", 0664, "", "up/game.toml is writable by its group"},
        {"its folder writable by all", "game.toml", "up", 0777, "", "up is writable by every user"},
        {"its folder like /tmp", "game.toml", "up", 01777, "", "up is writable by every user"},
        {"a folder on the way", "game.toml", "up/a", 0775, "", "up/a is writable by its group"},
        {"the program folder itself", "game.toml", "up/a/b/prod", 0777, "up", ""},
        {"the script's folder", "tools/prepare_disc.py", "up/tools", 0777, "", "up/tools is writable by every user"},
        {"trusted script", "tools/prepare_disc.py", "", 0, "up", ""},
    };
    touch(root / "up/game.toml");
    touch(root / "up/tools/prepare_disc.py");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path changed = root / c.changed;
        const fs::perms before = fs::status(changed).permissions();
        if (!c.changed.empty()) fs::permissions(changed, fs::perms(c.mode));
        ::testing::internal::CaptureStderr();
        const fs::path found = find_upward_trusted(program, c.relative, path_trust_user());
        const std::string err = ::testing::internal::GetCapturedStderr();
        if (!c.changed.empty()) fs::permissions(changed, before);
        EXPECT_EQ(found, c.found.empty() ? fs::path() : root / c.found);
        if (*c.line == '\0') {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(err, "psxzorv: passing over " + (root / "up" / c.relative).string() +
                               " found above the program folder: " + (root / c.line).string() + "\n");
        }
    }
    // The start-up's search goes through the same test, and on upwards past a file passed over.
    touch(root / "up/a/game.toml");
    fs::permissions(root / "up/a/game.toml", fs::perms(0666));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_existing_runtime_path("game.toml", argv0.c_str()), root / "up/game.toml");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("up/a/game.toml is writable by every user"), std::string::npos);
    // Beside the program the same rules hold: a file or a program folder others can write is passed
    // over with its line, and the search goes on upwards.
    fs::remove(root / "up/a/game.toml");
    touch(program / "game.toml");
    for (const auto& [changed, mode, says] : {std::tuple{program / "game.toml", 0666u, " is writable by every user"},
                                              std::tuple{program, 0775u, " is writable by its group"}}) {
        SCOPED_TRACE(changed.string());
        fs::permissions(changed, fs::perms(mode));
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(resolve_existing_runtime_path("game.toml", argv0.c_str()), root / "up/game.toml");
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "psxzorv: passing over " + (program / "game.toml").string() +
                                                                " found in the program folder: " + changed.string() +
                                                                says + "\n");
        fs::permissions(changed, fs::perms(mode == 0666u ? 0644 : 0755));
    }
    EXPECT_EQ(resolve_existing_runtime_path("game.toml", argv0.c_str()), program / "game.toml");
    EXPECT_TRUE(program_folder_entry_trusted(program, "game.toml"));
    // A file another user owns beside the program is passed over too (root can hand one over).
    if (geteuid() == 0) {
        ASSERT_EQ(chown((program / "game.toml").c_str(), 4242, 4242), 0);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(program_folder_entry_trusted(program, "game.toml"));
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("game.toml belongs to another user (uid 4242)"),
                  std::string::npos);
    }
}

// A program started by a path through ".." climbs the folders as they lie on disc: never into the
// working folder that the path text passes through.
TEST_F(Folders, UpwardSearchClimbsTheRealFoldersNotThePathText) {
    touch(root / "inst/bin/psxzorv");
    touch(root / "work/game.toml");
    const fs::path through_work = root / "work/../inst/bin";
    EXPECT_TRUE(find_upward_trusted(through_work, "game.toml", path_trust_user()).empty());
    touch(root / "inst/game.toml");
    EXPECT_EQ(find_upward_trusted(through_work, "game.toml", path_trust_user()), root / "inst");
}

// Another owner: a file of another user is passed over, one of root counts.
TEST_F(Folders, UpwardMatchOfAnotherUserIsPassedOver) {
    const fs::path program = root / "a/prod";
    touch(program / "psxzorv");
    touch(root / "game.toml");
    ::testing::internal::CaptureStderr();
    if (geteuid() == 0) {
        // Root may hand the file to another user; otherwise the product's user is taken to be another.
        ASSERT_EQ(chown((root / "game.toml").c_str(), 4242, 4242), 0);
        EXPECT_TRUE(find_upward_trusted(program, "game.toml", 0).empty());
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("game.toml belongs to another user (uid 4242)"),
                  std::string::npos);
        ASSERT_EQ(chown((root / "game.toml").c_str(), 0, 0), 0);
        EXPECT_EQ(find_upward_trusted(program, "game.toml", 4242), root) << "root's own file counts";
    } else {
        EXPECT_TRUE(find_upward_trusted(program, "game.toml", geteuid() + 1).empty());
        EXPECT_NE(::testing::internal::GetCapturedStderr().find("game.toml belongs to another user (uid " +
                                                                 std::to_string(geteuid()) + ")"),
                  std::string::npos);
    }
    // A link planted above is passed over whatever it points at.
    fs::remove(root / "game.toml");
    touch(root / "real.toml");
    fs::create_symlink(root / "real.toml", root / "game.toml");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(find_upward_trusted(program, "game.toml", path_trust_user()).empty());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("game.toml is a symbolic link"), std::string::npos);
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
