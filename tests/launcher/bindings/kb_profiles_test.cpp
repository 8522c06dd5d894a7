// Keyboard profiles over the product's keyboard store: the names the folder allows, the sorted list,
// saving, loading (also from any keybinds file), renaming, deleting and the profile in use, each
// read back from keybinds.ini as the game run reads it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "devices/input/keybinds.h"
#include "keybinds_store_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/kb_profiles.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace kb_profiles_test {

namespace {

// Store indices of keybinds.ini (the game run's order).
constexpr int kUp = 0;
constexpr int kCross = 4;
constexpr int kR3 = 13;
constexpr int kLeftStickUp = 16;

class KbProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        keybinds_reset();
        game_.system_name = "PLAYSTATION";
        game_.player_count = 4;
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
        launcher_binds_load(model_.get(), dir_.file("config.ini").c_str(), keybinds_.c_str());
    }
    void TearDown() override {
        launcher_binds_load(model_.get(), nullptr, nullptr);
        keybinds_reset();
    }
    std::string profile(const std::string& name) { return folder_ + "/" + name + ".ini"; }
    void put_profile(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(testsupport::write_text(profile(name), text));
    }
    // What keybinds.ini holds now, read the way the game run reads it; the launcher's store is read
    // again afterwards, as the file is the one truth.
    int file_key(int player, int store_button, int slot) {
        const int code = launcher_keys_test::file_key(keybinds_.c_str(), player, store_button, slot);
        return code;
    }
    std::vector<std::string> list() {
        char slots[8][kKbProfileNameSlot];
        const int n = launcher_binds_psx_kb_profile_list(model_.get(), &slots[0][0], 8);
        return std::vector<std::string>(slots, slots + n);
    }
    std::string in_use(int player) {
        char name[kKbProfileNameSlot] = "x";
        launcher_binds_psx_kb_profile_in_use(model_.get(), player, name, sizeof name);
        return name;
    }

    testsupport::ScratchDir dir_{"kb-profiles"};
    std::string keybinds_ = dir_.file("keybinds.ini");
    std::string folder_ = dir_.file("shared/keyboard-profiles");
    testsupport::ScopedEnv env_{"PSXZORV_KEYBOARD_PROFILES_DIR", folder_.c_str()};
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
};

TEST(KbProfileNames, TheRuleOfNames) {
    const struct {
        const char* name;
        int rule;
    } cases[] = {
        {nullptr, 1}, {"", 1}, {" lead", 1}, {"trail ", 1}, {"end.", 1}, {".dot", 1}, {"com1", 1}, {"Lpt9.ini", 1},
        {"nul.txt", 1}, {"CON", 1}, {"aux.keys", 1}, {"a/b", 1}, {"caf\xc3\xa9", 1}, {"semi;colon", 1},
        {"123456789012345678901234567890123", 1}, {"Default", 2}, {"dEfAuLt", 2},
        {"12345678901234567890123456789012", 0}, {"my_keys (2).A+", 0}, {"com", 0}, {"com12", 0}, {"Defaults", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(vui_psx_kb_profile_check_name(c.name), c.rule) << (c.name ? c.name : "null");
}

TEST(KbProfileFolder, FromTheEnvironment) {
    const struct {
        const char* own;
        const char* xdg;
        const char* home;
        const char* folder;
    } cases[] = {
        {"/p/profiles", "/x", "/h", "/p/profiles"},
        {"", "/x", "/h", "/x/psxzorv/keyboard-profiles"},
        {nullptr, nullptr, "/h", "/h/.local/share/psxzorv/keyboard-profiles"},
        {nullptr, "", "", ""},
    };
    for (const auto& c : cases) {
        testsupport::ScopedEnv own("PSXZORV_KEYBOARD_PROFILES_DIR", c.own);
        testsupport::ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        testsupport::ScopedEnv home("HOME", c.home);
        char out[64] = "x";
        EXPECT_EQ(vui_psx_kb_profiles_dir(out, sizeof out), c.folder[0] != '\0' ? 1 : 0) << c.folder;
        EXPECT_STREQ(out, c.folder);
    }
    testsupport::ScopedEnv own("PSXZORV_KEYBOARD_PROFILES_DIR", "/a/folder/longer/than/the/buffer");
    char small[8] = "x";
    EXPECT_EQ(vui_psx_kb_profiles_dir(small, sizeof small), 0) << "a folder that does not fit is none";
    EXPECT_STREQ(small, "");
}

TEST_F(KbProfiles, TheListHasDefaultFirstThenTheUsableNamesSorted) {
    EXPECT_EQ(list(), std::vector<std::string>{"Default"}) << "no folder yet";
    std::filesystem::create_directories(folder_);
    for (const char* file : {"b.ini", "A.ini", "a.ini", "default.ini", "con.ini", "notes.txt", "c.INI", " x.ini", ".ini"}) {
        ASSERT_TRUE(testsupport::write_text(folder_ + "/" + file, ""));
    }
    std::filesystem::create_directories(folder_ + "/d.ini");
    EXPECT_EQ(list(), (std::vector<std::string>{"Default", "A", "a", "b"})) << "only regular files ending in .ini";
    char one[1][kKbProfileNameSlot];
    EXPECT_EQ(launcher_binds_psx_kb_profile_list(model_.get(), &one[0][0], 1), 1);
    EXPECT_STREQ(one[0], "Default");
}

TEST_F(KbProfiles, ASavedProfileLoadsOntoAnotherPlayerAndReachesKeybindsIni) {
    LauncherModel* m = model_.get();
    launcher_binds_set_button_slot(m, 2, 6, 0, SDL_SCANCODE_J);  // Cross of player 2
    launcher_binds_set_button_slot(m, 2, 6, 1, 513);
    ASSERT_EQ(launcher_binds_psx_kb_profile_save_as(m, 2, "Pad Keys", 0), 0);
    const std::string text = testsupport::read_text(profile("Pad Keys"));
    EXPECT_NE(text.find("\n[player1]\nup        = Up\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ncross     = J, Mouse1\n"), std::string::npos) << text;
    EXPECT_EQ(launcher_binds_psx_kb_profile_load(m, 4, "pad keys"), 0);
    EXPECT_EQ(file_key(4, kCross, 0), SDL_SCANCODE_J);
    EXPECT_EQ(file_key(4, kCross, 1), 513);
    EXPECT_EQ(file_key(4, kUp, 0), SDL_SCANCODE_UP);
    EXPECT_EQ(file_key(4, kLeftStickUp, 0), SDL_SCANCODE_UP) << "a key on two buttons stays on both";
    EXPECT_EQ(file_key(1, kCross, 0), SDL_SCANCODE_X) << "other players keep their keys";
}

TEST_F(KbProfiles, SavingOverAnExistingNameNeedsOverwriteAndKeepsItsFile) {
    put_profile("pad keys", "[player1]\nup = W\n");
    EXPECT_EQ(launcher_binds_psx_kb_profile_save_as(model_.get(), 1, "Pad Keys", 0), 3);
    EXPECT_EQ(testsupport::read_text(profile("pad keys")), "[player1]\nup = W\n");
    EXPECT_EQ(launcher_binds_psx_kb_profile_save_as(model_.get(), 1, "Pad Keys", 1), 0);
    EXPECT_NE(testsupport::read_text(profile("pad keys")).find("up        = Up\n"), std::string::npos);
    EXPECT_EQ(list(), (std::vector<std::string>{"Default", "pad keys"}));
    const struct {
        const char* name;
        int status;
    } refused[] = {{"Default", 2}, {"con", 1}, {" x", 1}, {nullptr, 1}};
    for (const auto& r : refused) {
        EXPECT_EQ(launcher_binds_psx_kb_profile_save_as(model_.get(), 1, r.name, 1), r.status);
    }
}

TEST_F(KbProfiles, LoadingTakesTheSectionOfThePlayerElsePlayerOneAndDefaultsTheRest) {
    LauncherModel* m = model_.get();
    put_profile("three", "[player1]\ncross = K\n[player3]\ncross = L, Mouse2\n# comment\nCIRCLE = None\n");
    put_profile("one", "[player1]\nr3 = M\nnot_a_key = N\n");
    launcher_binds_set_button_slot(m, 3, 0, 1, SDL_SCANCODE_P);  // an alternate that the load drops
    ASSERT_EQ(launcher_binds_psx_kb_profile_load(m, 3, "three"), 0);
    EXPECT_EQ(file_key(3, kCross, 0), SDL_SCANCODE_L);
    EXPECT_EQ(file_key(3, kCross, 1), 514);
    EXPECT_EQ(file_key(3, 5, 0), 0) << "Circle is unbound by the file";
    EXPECT_EQ(file_key(3, kUp, 1), 0) << "an input the file omits comes out as its default";
    ASSERT_EQ(launcher_binds_psx_kb_profile_load(m, 2, "three"), 0);
    EXPECT_EQ(file_key(2, kCross, 0), SDL_SCANCODE_K) << "no [player2]: [player1]";
    ASSERT_EQ(launcher_binds_psx_kb_profile_load(m, 2, "one"), 0);
    EXPECT_EQ(file_key(2, kR3, 0), SDL_SCANCODE_M);
    EXPECT_EQ(file_key(2, kCross, 0), SDL_SCANCODE_X);
}

TEST_F(KbProfiles, AFileWithoutKeysLeavesTheKeys) {
    LauncherModel* m = model_.get();
    launcher_binds_set_button_slot(m, 1, 6, 0, SDL_SCANCODE_J);
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"empty", ""},
        {"misspelt", "[player1]\ncrosss = K\n"},
        {"other", "[player2]\ncross = K\n"},
        {"capital", "[Player1]\ncross = K\n"},
        {"outside", "cross = K\n[guncon]\ntrigger = K\n"},
    };
    for (const auto& c : cases) {
        put_profile(c.name, c.text);
        EXPECT_EQ(launcher_binds_psx_kb_profile_load(m, 1, c.name), 5) << c.name;
        EXPECT_EQ(file_key(1, kCross, 0), SDL_SCANCODE_J) << c.name;
    }
    EXPECT_EQ(launcher_binds_psx_kb_profile_load(m, 1, "gone"), 4);
    EXPECT_EQ(launcher_binds_load_psx_keyboard(m, 1, dir_.file("no-such.ini").c_str()), 0);
    EXPECT_EQ(launcher_binds_load_psx_keyboard(m, 6, keybinds_.c_str()), 0) << "the store keeps five players";
}

TEST_F(KbProfiles, LoadFromFileReadsAnyKeybindsIni) {
    LauncherModel* m = model_.get();
    const std::string other = dir_.file("elsewhere/keybinds.ini");
    std::filesystem::create_directories(dir_.file("elsewhere"));
    ASSERT_TRUE(testsupport::write_text(other, "[player1]\ncross = Q\n\n[player2]\ncross = Z, Mouse1\n[guncon]\ntrigger = A\n"));
    EXPECT_EQ(launcher_binds_load_psx_keyboard(m, 2, other.c_str()), 1);
    EXPECT_EQ(file_key(2, kCross, 0), SDL_SCANCODE_Z);
    EXPECT_EQ(file_key(2, kCross, 1), 513);
    EXPECT_STREQ(m->bind_labels[0][6][0], "X") << "player 1 keeps its keys";
    EXPECT_STREQ(m->bind_labels[1][6][0], "Z") << "player 2's labels follow the file";
    EXPECT_STREQ(m->bind_labels[1][6][2], "Mouse1");
}

TEST_F(KbProfiles, DefaultResetsTheKeysAndCannotBeRenamedOrDeleted) {
    LauncherModel* m = model_.get();
    launcher_binds_set_button_slot(m, 1, 6, 1, SDL_SCANCODE_J);
    EXPECT_EQ(in_use(1), "");
    EXPECT_EQ(launcher_binds_psx_kb_profile_load(m, 1, "DEFAULT"), 0);
    EXPECT_EQ(file_key(1, kCross, 1), 0);
    EXPECT_EQ(in_use(1), "Default");
    EXPECT_EQ(launcher_binds_psx_kb_profile_rename(m, "default", "Mine"), 2);
    EXPECT_EQ(launcher_binds_psx_kb_profile_delete(m, "Default"), 2);
    EXPECT_EQ(launcher_binds_psx_kb_profile_rename(m, "Mine", "Default"), 2);
}

TEST_F(KbProfiles, InUseFollowsTheKeys) {
    LauncherModel* m = model_.get();
    launcher_binds_set_button_slot(m, 1, 6, 0, SDL_SCANCODE_J);
    put_profile("Zeta", "[player1]\ncross = J\n");
    put_profile("alpha", "[player1]\ncross = J\n");
    EXPECT_EQ(in_use(1), "alpha") << "the first of the sorted profiles that match";
    EXPECT_EQ(in_use(2), "Default");
    launcher_binds_set_button_slot(m, 1, 6, 1, SDL_SCANCODE_K);
    EXPECT_EQ(in_use(1), "");
}

TEST_F(KbProfiles, RenameAndDelete) {
    LauncherModel* m = model_.get();
    put_profile("foo", "[player1]\ncross = J\n");
    put_profile("Bar", "[player1]\ncross = K\n");
    EXPECT_EQ(launcher_binds_psx_kb_profile_rename(m, "foo", "bar"), 3);
    EXPECT_EQ(launcher_binds_psx_kb_profile_rename(m, "FOO", "FOO"), 0);
    EXPECT_TRUE(std::filesystem::exists(profile("FOO")));
    EXPECT_EQ(list(), (std::vector<std::string>{"Default", "Bar", "FOO"}));
    EXPECT_EQ(launcher_binds_psx_kb_profile_rename(m, "FOO", "Keys (2)"), 0);
    EXPECT_EQ(testsupport::read_text(profile("Keys (2)")), "[player1]\ncross = J\n");
    EXPECT_EQ(launcher_binds_psx_kb_profile_rename(m, "gone", "x"), 4);
    EXPECT_EQ(launcher_binds_psx_kb_profile_rename(m, "bar", "nul"), 1);
    EXPECT_EQ(launcher_binds_psx_kb_profile_delete(m, "BAR"), 0);
    EXPECT_FALSE(std::filesystem::exists(profile("Bar")));
    EXPECT_EQ(launcher_binds_psx_kb_profile_delete(m, "Bar"), 4);
    EXPECT_EQ(list(), (std::vector<std::string>{"Default", "Keys (2)"}));
}

TEST_F(KbProfiles, ALoadThatCannotReachKeybindsIniIsAFailure) {
    LauncherModel* m = model_.get();
    put_profile("mine", "[player1]\ncross = J\n");
    // The store keeps keybinds.ini in the folder it is given; a folder in the file's place is never
    // written over.
    std::filesystem::remove(keybinds_);
    std::filesystem::create_directories(keybinds_ + "/keybinds.ini");
    launcher_binds_load(m, dir_.file("config.ini").c_str(), keybinds_.c_str());
    EXPECT_EQ(launcher_binds_psx_kb_profile_load(m, 1, "mine"), 6);
    EXPECT_EQ(launcher_binds_keys_unsaved(), 1);
    EXPECT_EQ(launcher_binds_psx_kb_profile_load(m, 1, "Default"), 6);
    EXPECT_EQ(launcher_binds_load_psx_keyboard(m, 1, profile("mine").c_str()), -1);
    EXPECT_EQ(launcher_binds_keys_unsaved(), 1);
}

TEST_F(KbProfiles, NamesThatDifferOnlyInCaseEachReachTheirOwnFile) {
    LauncherModel* m = model_.get();
    put_profile("A", "[player1]\ncross = J\n");
    put_profile("a", "[player1]\ncross = K\n");
    const struct {
        const char* name;
        int key;
    } loads[] = {{"a", SDL_SCANCODE_K}, {"A", SDL_SCANCODE_J}};
    for (const auto& l : loads) {
        ASSERT_EQ(launcher_binds_psx_kb_profile_load(m, 1, l.name), 0) << l.name;
        EXPECT_EQ(file_key(1, kCross, 0), l.key) << l.name;
    }
    EXPECT_EQ(launcher_binds_psx_kb_profile_rename(m, "a", "A"), 3) << "the rename would replace A.ini";
    EXPECT_EQ(testsupport::read_text(profile("A")), "[player1]\ncross = J\n");
    EXPECT_EQ(testsupport::read_text(profile("a")), "[player1]\ncross = K\n");
    ASSERT_EQ(launcher_binds_psx_kb_profile_save_as(m, 1, "a", 1), 0);
    EXPECT_EQ(testsupport::read_text(profile("A")), "[player1]\ncross = J\n") << "the save went to a.ini";
    EXPECT_NE(testsupport::read_text(profile("a")).find("up        = Up\n"), std::string::npos);
    EXPECT_EQ(launcher_binds_psx_kb_profile_delete(m, "a"), 0);
    EXPECT_FALSE(std::filesystem::exists(profile("a")));
    EXPECT_TRUE(std::filesystem::exists(profile("A")));
}

TEST_F(KbProfiles, SaveAsWithoutOverwriteKeepsAFileBeyondTheListedOnes) {
    std::filesystem::create_directories(folder_);
    for (int i = 0; i < 129; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "p%03d", i);
        put_profile(name, "[player1]\ncross = J\n");
    }
    char slots[130][kKbProfileNameSlot];
    ASSERT_EQ(launcher_binds_psx_kb_profile_list(model_.get(), &slots[0][0], 130), 129) << "Default and 128 files";
    EXPECT_STREQ(slots[128], "p127") << "the first 128 in order";
    EXPECT_EQ(launcher_binds_psx_kb_profile_save_as(model_.get(), 1, "p128", 0), 3);
    EXPECT_EQ(testsupport::read_text(profile("p128")), "[player1]\ncross = J\n");
}

TEST_F(KbProfiles, WithoutAFolderNothingIsSaved) {
    testsupport::ScopedEnv own("PSXZORV_KEYBOARD_PROFILES_DIR", nullptr);
    testsupport::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    testsupport::ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(launcher_binds_psx_kb_profile_save_as(model_.get(), 1, "Mine", 0), 6);
    EXPECT_EQ(launcher_binds_psx_kb_profile_load(model_.get(), 1, "Mine"), 4);
    EXPECT_EQ(list(), std::vector<std::string>{"Default"});
}

TEST_F(KbProfiles, AnotherConsoleHasNoProfiles) {
    ZorvLauncherCGameInfo snes{};
    snes.system_name = "SNES";
    auto other = std::make_unique<LauncherModel>();
    launcher_model_init(other.get(), nullptr, &snes, nullptr);
    put_profile("foo", "[player1]\ncross = J\n");
    EXPECT_EQ(launcher_binds_psx_kb_profile_load(other.get(), 1, "foo"), 6);
    EXPECT_EQ(launcher_binds_psx_kb_profile_delete(other.get(), "foo"), 6);
    char slots[2][kKbProfileNameSlot];
    EXPECT_EQ(launcher_binds_psx_kb_profile_list(other.get(), &slots[0][0], 2), 0);
    EXPECT_TRUE(std::filesystem::exists(profile("foo")));
}

}  // namespace

}  // namespace kb_profiles_test
