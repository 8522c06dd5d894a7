// Keyboard bindings: keybinds.ini written byte for byte and read back, binding names, the editing
// rules, the pad word and sticks from a keyboard state, and the suppression marks.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace keybinds_test {

namespace {

class Keybinds : public testing::Test {
protected:
    void SetUp() override { keybinds_reset(); }
    void TearDown() override { keybinds_reset(); }

    std::string load(const std::string& text) {
        testsupport::write_text(dir_.file("keybinds.ini"), text);
        psx_keybinds_init((dir_.path().string() + "/").c_str());
        return dir_.file("keybinds.ini");
    }

    testsupport::ScratchDir dir_{"keybinds"};
    uint8_t keys_[512] = {};
};

const char* const kDefaultFile =
    "# PSXZorv Keyboard Keybinds (keyboard -> DualShock).\n"
    "# Edit values and restart, or rebind live in the launcher's Controls page.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave an input unbound.\n"
    "# Mouse buttons also bind: Mouse1 (left), Mouse2 (middle), Mouse3 (right),\n"
    "# Mouse4/Mouse5 (side); aliases LMB, MMB, RMB.\n"
    "# Each input accepts an optional SECOND binding after a comma - both\n"
    "# assert the input:  cross = X, Mouse1\n"
    "#\n"
    "# Buttons: up/down/left/right, cross/circle/square/triangle, l1/r1/l2/r2,\n"
    "# l3/r3 (stick clicks), start/select. ls_* / rs_* are the left/right\n"
    "# analog-stick DIRECTIONS driven from the keyboard (analog pad modes).\n"
    "#\n"
    "# Every player slot defaults to the same keyboard map. Rebind per slot\n"
    "# for simultaneous multi-keyboard play (route a port to \"Keyboard\").\n"
    "\n";

const char* const kPlayerRows =
    "up        = Up\n"
    "down      = Down\n"
    "left      = Left\n"
    "right     = Right\n"
    "cross     = X\n"
    "circle    = S\n"
    "square    = Z\n"
    "triangle  = A\n"
    "l1        = Q\n"
    "r1        = W\n"
    "l2        = E\n"
    "r2        = R\n"
    "l3        = T\n"
    "r3        = Y\n"
    "start     = Return\n"
    "select    = Right Shift\n"
    "ls_up     = Up\n"
    "ls_down   = Down\n"
    "ls_left   = Left\n"
    "ls_right  = Right\n"
    "rs_up     = None\n"
    "rs_down   = None\n"
    "rs_left   = None\n"
    "rs_right  = None\n"
    "\n";

const char* const kGunconPart =
    "[guncon]\n"
    "# GunCon light gun (a player whose device is \"guncon\"). The pointer\n"
    "# aims. a / b are the gun's side buttons (A left side, B right side).\n"
    "# no_light: held, the gun sees no light (aim off-screen, e.g. reload).\n"
    "# offscreen_shot: held, no light AND trigger.\n"
    "trigger        = Mouse1\n"
    "a              = Mouse3, A\n"
    "b              = Mouse2, D\n"
    "no_light       = Mouse4\n"
    "offscreen_shot = W\n"
    "\n";

std::string default_file() {
    std::string text = kDefaultFile;
    for (int p = 1; p <= 5; ++p) text += "[player" + std::to_string(p) + "]\n" + kPlayerRows;
    return text + kGunconPart;
}

TEST_F(Keybinds, MissingFileIsWrittenByteForByteFromTheDefaults) {
    testing::internal::CaptureStdout();
    psx_keybinds_init((dir_.path().string() + "/").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + dir_.file("keybinds.ini") + "\n");
    EXPECT_EQ(testsupport::read_text(dir_.file("keybinds.ini")), default_file());
}

TEST_F(Keybinds, SavedTablesReadBackEqualAndRewriteTheSameBytes) {
    psx_keybinds_init((dir_.path().string() + "/").c_str());
    psx_keybinds_set_button(1, 4, 44);      // cross = Space
    psx_keybinds_set_button_alt(1, 4, 513); // , Mouse1
    psx_keybinds_set_button(3, 20, 12);     // player 3 rs_up = I
    psx_keybinds_set_button_alt(5, 15, 225);
    psx_keybinds_save();
    const std::string saved = testsupport::read_text(dir_.file("keybinds.ini"));
    EXPECT_NE(saved.find("cross     = Space, Mouse1\n"), std::string::npos);

    int32_t primaries[5 * 24];
    std::memcpy(primaries, psx_keybinds_get(), sizeof primaries);
    keybinds_reset();
    psx_keybinds_init(dir_.file("keybinds.ini").c_str());  // a file path: its folder is meant
    EXPECT_EQ(std::memcmp(primaries, psx_keybinds_get(), sizeof primaries), 0);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 513);
    EXPECT_EQ(psx_keybinds_get_button_alt(5, 15), 225);
    psx_keybinds_save();
    EXPECT_EQ(testsupport::read_text(dir_.file("keybinds.ini")), saved);
}

// "," (54) and "Keypad ," (133) keep their comma through the game's own save and read, as a
// primary and as an alternate.
TEST_F(Keybinds, KeysNamedWithACommaSurviveASaveAndARead) {
    psx_keybinds_init((dir_.path().string() + "/").c_str());
    struct Row {
        int player, index, primary, alternate;
    };
    const Row rows[] = {{2, 4, 54, 133}, {3, 5, 133, 54}, {4, 6, 54, 0}, {4, 7, 27, 133}, {5, 0, 133, 0}};
    for (const Row& r : rows) {
        psx_keybinds_set_button(r.player, r.index, r.primary);
        psx_keybinds_set_button_alt(r.player, r.index, r.alternate);
    }
    ASSERT_EQ(psx_keybinds_save(), 1);
    const std::string saved = testsupport::read_text(dir_.file("keybinds.ini"));
    EXPECT_NE(saved.find("cross     = ,, Keypad ,\n"), std::string::npos) << saved;
    keybinds_reset();
    psx_keybinds_init((dir_.path().string() + "/").c_str());
    for (const Row& r : rows) {
        EXPECT_EQ(psx_keybinds_get_button(r.player, r.index), r.primary) << r.player << " " << r.index;
        EXPECT_EQ(psx_keybinds_get_button_alt(r.player, r.index), r.alternate) << r.player << " " << r.index;
    }
}

TEST_F(Keybinds, SaveReplacesTheFileInsteadOfRewritingItInPlace) {
    const std::string path = load("[player1]\ncross = Space\n");
    const int old_fd = open(path.c_str(), O_RDONLY);
    ASSERT_GE(old_fd, 0);
    psx_keybinds_save();
    char buffer[64] = {};
    ASSERT_GT(pread(old_fd, buffer, sizeof buffer - 1, 0), 0);
    close(old_fd);
    // A reader that opened the old file still sees it whole: the new text went to a new file.
    EXPECT_STREQ(buffer, "[player1]\ncross = Space\n");
    EXPECT_EQ(testsupport::read_text(path).substr(0, 20), std::string(kDefaultFile).substr(0, 20));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1) << "no temporary file left behind";
}

TEST_F(Keybinds, ReadingAppliesValuesAlternatesAndIgnoresOtherSections) {
    psx_keybinds_set_button_alt(1, 4, 44);
    load("# comment\n; other\n[player1]\nCROSS = X, Mouse1\ncircle=   Return   \nbogus = Q\n"
         "[player6]\nup = F\n[player0]\nup = F\n[Guncon]\ntrigger = F\n"
         "[player2]\nsquare = Nonsense\n[player4]\n");
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 27);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 513);
    EXPECT_EQ(psx_keybinds_get_button(1, 5), 40);
    EXPECT_EQ(psx_keybinds_get_button(2, 6), 0) << "an unknown key name binds nothing";
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(psx_keybinds_get_button(p, 0), 82) << p;
    EXPECT_EQ(psx_keybinds_guncon_get(0, 0), 513) << "[Guncon] is not [guncon]";

    load("[player1]\ncross = X\n");
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 4), 0) << "a value without a comma clears the alternate";
}

TEST_F(Keybinds, APlayerLeftEntirelyUnboundGetsTheDefaultPrimaries) {
    std::string text = "[player2]\n";
    for (int i = 0; i < 24; ++i) text += std::string(psx_keybinds_button_name(i)) + " = None\n";
    text += "cross = None, Space\n";
    load(text);
    EXPECT_EQ(psx_keybinds_get_button(2, 4), 27);
    EXPECT_EQ(psx_keybinds_get_button(2, 14), 40);
    EXPECT_EQ(psx_keybinds_get_button_alt(2, 4), 44) << "alternates stay as read";
}

TEST_F(Keybinds, GunconSectionIsResetToDefaultsBeforeReading) {
    load("[guncon]\ntrigger = Space\n");
    EXPECT_EQ(psx_keybinds_guncon_get(0, 0), 44);
    load("[player1]\n");
    EXPECT_EQ(psx_keybinds_guncon_get(0, 0), 513);
    EXPECT_EQ(psx_keybinds_guncon_get(1, 1), 4);
    EXPECT_STREQ(psx_keybinds_guncon_name(4), "offscreen_shot");
    EXPECT_STREQ(psx_keybinds_guncon_name(5), "?");
}

int name_length(const char* name) { return static_cast<int>(std::strlen(name)); }

TEST_F(Keybinds, TheFileReaderSetsOnlyNamedBindingsAndReportsSectionsAndLines) {
    struct Case {
        const char* text;
        unsigned sections;
        int named;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"[player1]\n", 1u, 0},
        {"[player2]\ncross = XY\n[player5]\n", 0x12u, 1},
        {"[player0]\ncross = X\n[player6]\nup = A\n[guncon]\ntrigger = B\n", 0, 0},
        {"up = A\n[player3]\nUP = ABC, D\nbogus = Q\n# c\n; c\ncross\n", 4u, 1},
        {"[player1]\nup = A\n[player1]\ndown = B\n", 1u, 2},
    };
    for (const Case& c : cases) {
        const std::string path = dir_.file("read.ini");
        testsupport::write_text(path, c.text);
        int32_t primary[kKeybindPlayers][kKeybindButtons];
        int32_t alternate[kKeybindPlayers][kKeybindButtons];
        for (auto& row : primary) std::fill(std::begin(row), std::end(row), -1);
        for (auto& row : alternate) std::fill(std::begin(row), std::end(row), -1);
        unsigned sections = 99;
        FILE* f = std::fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(keybinds_read_file(f, name_length, primary, alternate, nullptr, &sections), c.named) << c.text;
        std::fclose(f);
        EXPECT_EQ(sections, c.sections) << c.text;
        int changed = 0;
        for (int p = 0; p < kKeybindPlayers; ++p) {
            for (int i = 0; i < kKeybindButtons; ++i) changed += primary[p][i] != -1 ? 1 : 0;
        }
        EXPECT_EQ(changed, c.named) << "only the named bindings change: " << c.text;
    }
    testsupport::write_text(dir_.file("read.ini"), "[player3]\nup = ABC, D\ncross=XY\n");
    int32_t primary[kKeybindPlayers][kKeybindButtons] = {};
    int32_t alternate[kKeybindPlayers][kKeybindButtons] = {};
    FILE* f = std::fopen(dir_.file("read.ini").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(keybinds_read_file(f, name_length, primary, alternate, nullptr, nullptr), 2);
    std::fclose(f);
    EXPECT_EQ(primary[2][0], 3) << "the name goes through the caller's function";
    EXPECT_EQ(alternate[2][0], 1);
    EXPECT_EQ(primary[2][4], 2);
    EXPECT_EQ(alternate[2][4], 0) << "a value without a comma clears the alternate";
    EXPECT_EQ(keybinds_read_file(nullptr, name_length, primary, alternate, nullptr, nullptr), 0);
}

TEST_F(Keybinds, NamesToCodes) {
    struct Case {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"Return", 40},    {"return", 40},   {"enter", 40},     {"ENTER", 40},  {"LMB", 513},  {"mouse x2", 517},
        {"Mouse6", 0},     {"Mouse1", 513},  {"mouse5", 517},   {"Mouse12", 0}, {"lshift", 225}, {"esc", 41},
        {"X", 27},         {"Right Shift", 229}, {"none", 0},  {"", 0},        {nullptr, 0},  {"Mouse Middle", 514},
    };
    for (const Case& c : cases) EXPECT_EQ(keybinds_name_to_scancode(c.name), c.code) << (c.name ? c.name : "null");
    EXPECT_STREQ(keybinds_scancode_to_name(0), "None");
    EXPECT_STREQ(keybinds_scancode_to_name(515), "Mouse3");
    EXPECT_STREQ(keybinds_scancode_to_name(40), "Return");
    EXPECT_STREQ(keybinds_scancode_to_name(500), "None") << "a scancode SDL has no name for";
}

TEST_F(Keybinds, LocationChoosesTheFolder) {
    testsupport::ScopedChdir here(dir_.path());
    struct Case {
        const char* location;
        std::string path;
    };
    std::filesystem::create_directory(dir_.path() / "sub");
    const Case cases[] = {
        {nullptr, "keybinds.ini"},
        {"", "keybinds.ini"},
        {"folder/", "folder/keybinds.ini"},
        {"folder\\", "folder\\keybinds.ini"},
        {"sub", "sub/keybinds.ini"},
        {"/opt/game/psxzorv", "/opt/game/keybinds.ini"},
        {"psxzorv", "keybinds.ini"},
    };
    for (const Case& c : cases) {
        keybinds_reset();
        std::filesystem::remove(dir_.path() / "keybinds.ini");
        // The defaults go to the chosen file, and the message names it, written or not.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        psx_keybinds_init(c.location);
        const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        const bool wrote = said == "[Keybinds] Wrote " + c.path + "\n";
        EXPECT_TRUE(wrote || said.rfind("[Keybinds] Could not write " + c.path + ": ", 0) == 0)
            << (c.location ? c.location : "null") << ": " << said;
        EXPECT_TRUE(!wrote || std::filesystem::exists(c.path)) << c.path;
        if (wrote) std::filesystem::remove(c.path);
    }
}

TEST_F(Keybinds, SettingABindingTakesItOffTheOtherButtonsOfThatPlayerOnly) {
    psx_keybinds_set_button(1, 4, 26);  // W, r1's default
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 26);
    EXPECT_EQ(psx_keybinds_get_button(1, 9), 0);
    EXPECT_EQ(psx_keybinds_get_button(2, 9), 26);

    psx_keybinds_set_button_alt(1, 5, 26);
    EXPECT_EQ(psx_keybinds_get_button(1, 4), 0) << "an alternate takes the code off every primary";
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 5), 26);
    psx_keybinds_set_button(1, 5, 26);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 5), 0) << "a primary takes it off this button's alternate too";

    psx_keybinds_set_button(0, 4, 44);
    psx_keybinds_set_button(1, 24, 44);
    EXPECT_EQ(psx_keybinds_get_button(6, 0), 0);
    psx_keybinds_set_button_alt(9, 3, 44);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 3), 44) << "an out-of-range player writes player 1's alternate";
    EXPECT_EQ(psx_keybinds_get_button_alt(9, 3), 44);
    psx_keybinds_reset_player(1);
    EXPECT_EQ(psx_keybinds_get_button(1, 9), 26);
    EXPECT_EQ(psx_keybinds_get_button_alt(1, 3), 0);
}

TEST_F(Keybinds, PadWordAndSticksFromTheKeyboardState) {
    keys_[82] = 1;  // Up
    keys_[27] = 1;  // X
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 1), 0xBFEF);
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 6), 0xFFFF);
    EXPECT_EQ(psx_keybinds_pad_word(nullptr, 1), 0xFFFF);
    uint8_t lx = 0x80, ly = 0x80, rx = 0x80, ry = 0x80;
    psx_keybinds_sticks(keys_, 1, &lx, &ly, &rx, &ry);
    EXPECT_EQ(ly, 0);
    EXPECT_EQ(lx, 0x80);
    keys_[80] = keys_[79] = 1;  // Left and Right
    psx_keybinds_sticks(keys_, 1, &lx, &ly, &rx, &ry);
    EXPECT_EQ(lx, 255);
    EXPECT_EQ(rx, 0x80);
    EXPECT_EQ(psx_keybinds_dpad_active(keys_, 1), 1);
    uint8_t none[512] = {};
    EXPECT_EQ(psx_keybinds_dpad_active(none, 1), 0);

    const int32_t row[24] = {0, 0, 0, 0, 44};  // session row: cross = Space only
    ASSERT_EQ(psx_keybinds_set_session_player(1, row), 1);
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 1), 0xFFFF);
    keys_[44] = 1;
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 1), 0xBFFF);
    psx_keybinds_clear_session_players();
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 1), 0xBF4F);
}

TEST_F(Keybinds, SuppressedKeyCountsAgainOnlyAfterItWasSeenReleased) {
    keys_[27] = 1;
    psx_keybinds_suppress_control(1, 27);
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 1), 0xFFFF);
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 1), 0xFFFF) << "still held: still ignored";
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 2), 0xBFFF) << "marks are per player";
    uint8_t host[512];
    psx_keybinds_host_keys(keys_, host);
    EXPECT_EQ(host[27], 0);
    keys_[27] = 0;
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 1), 0xFFFF);
    EXPECT_EQ(psx_keybinds_control_suppressed(1, 27), 0);
    keys_[27] = 1;
    EXPECT_EQ(psx_keybinds_pad_word(keys_, 1), 0xBFFF);

    psx_keybinds_suppress_control(1, 517);
    EXPECT_EQ(psx_keybinds_control_suppressed(1, 517), 1);
    psx_keybinds_release_control(1, 517);
    EXPECT_EQ(psx_keybinds_control_suppressed(1, 517), 0);
    psx_keybinds_suppress_control(1, 518);
    EXPECT_EQ(psx_keybinds_control_suppressed(1, 518), 0);
    psx_keybinds_host_keys(nullptr, host);
    EXPECT_EQ(host[27], 0);
}

TEST_F(Keybinds, GunconInputsHeldByPrimaryOrAlternate) {
    keys_[4] = 1;  // A: the alternate of "a"
    EXPECT_EQ(psx_keybinds_guncon_held(keys_, 1), 1);
    EXPECT_EQ(psx_keybinds_guncon_held(keys_, 4), 0);
    keys_[26] = 1;
    EXPECT_EQ(psx_keybinds_guncon_held(keys_, 4), 1);
    EXPECT_EQ(psx_keybinds_guncon_held(keys_, 5), 0);
    psx_keybinds_suppress_control(1, 26);
    EXPECT_EQ(psx_keybinds_guncon_held(keys_, 4), 0) << "player 1's marks apply to the gun";
}

std::string g_notice;
void note_notice(const char* text, int) { g_notice = text; }

// A keybinds.ini that cannot be written is said on standard error and on screen; nothing is
// printed as written.
TEST_F(Keybinds, AFailedSaveIsReported) {
    testsupport::write_text(dir_.file("plain"), "a file, not a folder");
    InputHostHooks hooks{};
    hooks.osd_notice = note_notice;
    input_set_host_hooks(&hooks);
    g_notice.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    psx_keybinds_init((dir_.file("plain") + "/").c_str());
    const int written = psx_keybinds_save();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    input_set_host_hooks(nullptr);
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("[Keybinds] Could not write " + dir_.file("plain") +
                       "/keybinds.ini: cannot create a file in its folder: Not a directory\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(g_notice, "Key bindings not saved: keybinds.ini could not be written");
    EXPECT_EQ(written, 0) << "the caller learns it too";
}

// A key the built-in table puts on two buttons stays on both through a save and a read, unlike a
// single binding, which takes the key off every other button.
TEST_F(Keybinds, ABuiltInKeyOnTwoButtonsSurvivesASaveAndARead) {
    psx_keybinds_init((dir_.path().string() + "/").c_str());
    EXPECT_EQ(psx_keybinds_get_button(2, 0), 82);
    EXPECT_EQ(psx_keybinds_get_button(2, 16), 82) << "Up drives the d-pad and the left stick";
    EXPECT_EQ(psx_keybinds_get_button(2, 13), 28);
    ASSERT_EQ(psx_keybinds_save(), 1);
    keybinds_reset();
    psx_keybinds_init((dir_.path().string() + "/").c_str());
    EXPECT_EQ(psx_keybinds_get_button(2, 0), 82);
    EXPECT_EQ(psx_keybinds_get_button(2, 16), 82);
    psx_keybinds_set_button(2, 0, 82);
    EXPECT_EQ(psx_keybinds_get_button(2, 16), 0) << "a single binding moves the key";
}

}  // namespace

}  // namespace keybinds_test
