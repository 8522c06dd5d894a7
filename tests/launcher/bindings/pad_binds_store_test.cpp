// The gamepad binding store: input.ini as it is first written, read, healed and rewritten, the
// per-pad entries with their names and dead zones, the labels and the sibling path.
#include <gtest/gtest.h>

#include <SDL.h>

#include <sys/stat.h>

#include <regex>
#include <string>

#include "devices/input/keybinds.h"
#include "launcher/bindings/pad_binds_store.h"
#include "support/files.h"
#include "support/permission_bound.h"
#include "support/scratch_dir.h"

namespace pad_binds_store_test {

namespace {

constexpr char kGuid[] = "030000005e0400008e02000010010000";
constexpr char kGuid2[] = "030000004c050000cc09000011810000";

const char kHeader[] =
    "; PSXZorv input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\n"
    "enabled = true\n"
    "device = 0\n"
    "deadzone = 3277\n"
    "\n";

const char kDefaultMapping[] =
    "[mapping]\n"
    "up        = dpup\ndown      = dpdown\nleft      = dpleft\nright     = dpright\n"
    "triangle  = y\ncircle    = b\ncross     = a\nsquare    = x\n"
    "l1        = leftshoulder\nl2        = lefttrigger\nr1        = rightshoulder\nr2        = righttrigger\n"
    "l3        = leftstick\nr3        = rightstick\nstart     = start\nselect    = back\n"
    "ls_up     = lefty-\nls_down   = lefty+\nls_left   = leftx-\nls_right  = leftx+\n"
    "rs_up     = righty-\nrs_down   = righty+\nrs_left   = rightx-\nrs_right  = rightx+\n\n";

class PadBindsStore : public ::testing::Test {
protected:
    // Loads the store from `text` (no file when null).
    void open(const char* text) {
        if (text != nullptr) {
            ASSERT_TRUE(testsupport::write_text(path_, text));
        }
        vui_psx_pad_binds_init(path_.c_str());
    }
    std::string file() { return testsupport::read_text(path_); }
    std::string label(const char* guid, int slot) {
        char out[32];
        vui_psx_pad_binds_label(path_.c_str(), guid, slot, out, sizeof out);
        return out;
    }
    std::string known(int index) {
        char guid[40];
        char name[64];
        if (vui_psx_pad_binds_known_at(path_.c_str(), index, guid, sizeof guid, name, sizeof name) == 0) return "-";
        return std::string(guid) + "=" + name;
    }

    testsupport::ScratchDir dir_{"pad_binds"};
    std::string path_ = dir_.file("input.ini");
};

TEST_F(PadBindsStore, AFirstUseWritesTheHeaderAndTheDefaultMapping) {
    open(nullptr);
    EXPECT_EQ(file(), std::string(kHeader) + kDefaultMapping);
    EXPECT_EQ(vui_psx_pad_binds_known_count(path_.c_str()), 0);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(path_.c_str(), kGuid), 10);
}

TEST_F(PadBindsStore, MappingValuesAreReadAsLowercaseSourceLists) {
    open(
        "[controller]\nenabled = false\n\n[mapping]\ncross = A, B\ncircle = none\nsquare = Disabled\n"
        "  TRIANGLE   =   X\nbogus = a\nls_up = lefty-\nl1 = LeftShoulder ,, Back ,\n");
    const struct {
        int slot;
        const char* label;
    } cases[] = {{6, "a, b"},      {5, "(unbound)"}, {7, "(unbound)"},
                 {4, "x"},         {0, "dpup"},      {16, "lefty-"},
                 {8, "leftshoulder, back"}};
    // "none" and "disabled" unbind, and the label says so.
    for (const auto& c : cases) EXPECT_EQ(label("", c.slot), c.label) << c.slot;
    vui_psx_pad_binds_set(path_.c_str(), kGuid, 0, 1, SDL_CONTROLLER_BUTTON_A, 1);  // any change rewrites
    const std::string text = file();
    EXPECT_EQ(text.rfind("[controller]\nenabled = false\n[mapping]\n", 0), 0u)
        << "[controller] kept, empty lines gone: " << text;
    EXPECT_NE(text.find("cross     = a, b\n"), std::string::npos) << text;
    EXPECT_NE(text.find("l1        = leftshoulder, back\n"), std::string::npos) << text;
    EXPECT_NE(text.find("circle    = none\n"), std::string::npos);
    EXPECT_NE(text.find("square    = none\n"), std::string::npos);
    EXPECT_EQ(text.find("bogus"), std::string::npos);
}

TEST_F(PadBindsStore, LoadRewritesOnlyFilesThatNeedIt) {
    // Without any stick line the file is of the older layout: the sticks get their defaults.
    open("[mapping]\ncross = b\n");
    EXPECT_NE(file().find("ls_up     = lefty-\n"), std::string::npos) << file();
    EXPECT_NE(file().find("cross     = b\n"), std::string::npos);

    // Up and down both on dpdown, down at its default: up is healed back to dpup.
    open("[mapping]\nup = dpdown\ndown = dpdown\nrs_up = righty-\n");
    EXPECT_EQ(label("", 0), "dpup");
    EXPECT_NE(file().find("up        = dpup\n"), std::string::npos) << file();

    // A current file that needs no healing stays as it is.
    const std::string current = "[mapping]\nup = dpleft\nleft = dpup\nrs_up = righty-\n\n\n";
    open(current.c_str());
    EXPECT_EQ(file(), current);
    EXPECT_EQ(label("", 0), "dpleft") << "a swap is no mistake to heal";
}

TEST_F(PadBindsStore, GamepadNamesComeFromBothSections) {
    open((std::string("[gamepads]\n") + "030000005E0400008E02000010010000 = Desk Pad\n[mapping." + kGuid +
          "]\nname = Other\ndeadzone = 140\nname_custom = 1\n[mapping." + kGuid2 +
          "]\nname = Sofa Pad\n"
          "ls_up = lefty-\n")
             .c_str());
    EXPECT_EQ(known(0), std::string(kGuid) + "=Desk Pad") << "a [gamepads] GUID is lowercased; a later name line loses";
    EXPECT_EQ(known(1), std::string(kGuid2) + "=Sofa Pad");
    EXPECT_EQ(known(2), "-");
    EXPECT_EQ(known(-1), "-");
    EXPECT_EQ(vui_psx_pad_binds_deadzone(path_.c_str(), kGuid), 100);
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(path_.c_str(), kGuid), 1);
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(path_.c_str(), kGuid2), 0);

    // Unnamed pads are shown by the end of their GUID.
    open("[mapping.0300000000000000000000000000beef]\nls_up = lefty-\n[mapping.abcde]\n");
    EXPECT_EQ(known(0), "0300000000000000000000000000beef=Controller …0000beef");
    EXPECT_EQ(known(1), "abcde=Controller");
    vui_psx_pad_binds_remember(path_.c_str(), "abcde", "", -1);
    EXPECT_EQ(file().find("\n[gamepads]\n"), std::string::npos) << "no [gamepads] line before a pad has a name";
    EXPECT_NE(file().find("[mapping.abcde]\ndeadzone  = 10\n"), std::string::npos) << file();
}

TEST_F(PadBindsStore, NamesFollowTheRulesOfEachOperation) {
    open(nullptr);
    const char* p = path_.c_str();
    char name[64];
    vui_psx_pad_binds_remember(p, kGuid, "Gamepad", 30);
    vui_psx_pad_binds_name(p, kGuid, name, sizeof name);
    EXPECT_STREQ(name, "") << "\"Gamepad\" is never stored";
    EXPECT_EQ(vui_psx_pad_binds_deadzone(p, kGuid), 30);
    vui_psx_pad_binds_remember(p, kGuid, "Desk Pad", -1);
    vui_psx_pad_binds_rename(p, kGuid, "My Pad");
    vui_psx_pad_binds_remember(p, kGuid, "Desk Pad", 250);
    vui_psx_pad_binds_name(p, kGuid, name, sizeof name);
    EXPECT_STREQ(name, "My Pad") << "a custom name stays";
    EXPECT_EQ(vui_psx_pad_binds_deadzone(p, kGuid), 100);
    vui_psx_pad_binds_save_profile(p, kGuid, "Saved", 0, -1);
    vui_psx_pad_binds_name(p, kGuid, name, sizeof name);
    EXPECT_STREQ(name, "Saved");
    EXPECT_EQ(vui_psx_pad_binds_name_is_custom(p, kGuid), 0);
    EXPECT_EQ(vui_psx_pad_binds_deadzone(p, kGuid), 10) << "a negative dead zone saves the default";
    EXPECT_NE(file().find(std::string("[gamepads]\n") + kGuid + " = Saved\n\n[mapping]\n"), std::string::npos)
        << file();
    EXPECT_NE(file().find(std::string("[mapping.") + kGuid + "]\ndeadzone  = 10\nname_custom = 0\nup        = dpup\n"),
              std::string::npos)
        << file();

    vui_psx_pad_binds_delete(p, kGuid);
    // The rewrite also drops the header's empty lines.
    const std::string header = std::regex_replace(std::string(kHeader), std::regex("\n\n"), "\n");
    EXPECT_EQ(file(), header + kDefaultMapping) << "the last named pad takes [gamepads] with it";
    EXPECT_EQ(vui_psx_pad_binds_known_count(p), 0);
}

TEST_F(PadBindsStore, DeviceSlotsStartFromTheMainMappingAndResetToTheDefaults) {
    open("[mapping]\ncross = b\nls_up = lefty-\n");
    const char* p = path_.c_str();
    vui_psx_pad_binds_set(p, kGuid, 6, 2, SDL_CONTROLLER_AXIS_LEFTY, -1);  // a new entry copies the main mapping
    EXPECT_EQ(label(kGuid, 6), "lefty-");
    vui_psx_pad_binds_set(p, kGuid, 5, 2, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1);
    EXPECT_EQ(label(kGuid, 5), "righttrigger+");
    vui_psx_pad_binds_set(p, kGuid, 4, 1, SDL_CONTROLLER_BUTTON_X, 0);
    EXPECT_EQ(label(kGuid, 4), "x");
    EXPECT_EQ(label(kGuid2, 6), "b") << "an unknown pad shows the main mapping";

    vui_psx_pad_binds_set(p, kGuid, 7, 0, 0, 0);
    EXPECT_NE(file().find("square    = none\n"), std::string::npos) << "a cleared slot is written as none";
    EXPECT_EQ(label(kGuid, 7), "(unbound)") << "and shows as unbound";

    vui_psx_pad_binds_reset(p, kGuid);
    EXPECT_EQ(label(kGuid, 6), "a") << "a reset takes the defaults, not the main mapping";
    EXPECT_EQ(label(kGuid, 5), "b");
    EXPECT_EQ(label(kGuid, 24), "(unbound)");
    EXPECT_EQ(label(kGuid, -1), "(unbound)");
}

TEST_F(PadBindsStore, SixteenPadsAtMostAndBadArgumentsChangeNothing) {
    open(nullptr);
    const char* p = path_.c_str();
    for (int i = 0; i < 17; ++i) {
        const std::string guid = "03000000000000000000000000000" + std::to_string(100 + i);
        vui_psx_pad_binds_remember(p, guid.c_str(), ("Pad " + std::to_string(i)).c_str(), 20);
    }
    EXPECT_EQ(vui_psx_pad_binds_known_count(p), 16);
    EXPECT_EQ(file().find("Pad 16"), std::string::npos);
    const std::string before = file();
    vui_psx_pad_binds_set(p, "", 0, 1, 0, 0);
    vui_psx_pad_binds_set(p, kGuid, 24, 1, 0, 0);
    vui_psx_pad_binds_rename(p, kGuid, "");
    vui_psx_pad_binds_delete(p, kGuid);
    EXPECT_EQ(file(), before);
}

TEST_F(PadBindsStore, AnUnwritableFileKeepsTheChangeInMemory) {
    const std::string folder = dir_.file("gone");
    const std::string path = folder + "/input.ini";
    vui_psx_pad_binds_init(path.c_str());
    vui_psx_pad_binds_rename(path.c_str(), kGuid, "Kept");
    char name[64];
    vui_psx_pad_binds_name(path.c_str(), kGuid, name, sizeof name);
    EXPECT_STREQ(name, "Kept");
    EXPECT_EQ(testsupport::read_text(path), "");
    EXPECT_EQ(vui_psx_pad_binds_rename(path.c_str(), kGuid, "Other"), 0) << "a failed write is answered";
    EXPECT_EQ(vui_psx_pad_binds_set(path.c_str(), kGuid, 0, 1, SDL_CONTROLLER_BUTTON_A, 0), 0);

    vui_psx_pad_binds_init(path_.c_str());
    EXPECT_EQ(vui_psx_pad_binds_rename(path_.c_str(), kGuid, "Other"), 1);
}

TEST_F(PadBindsStore, AFileThatCannotBeReadIsLeftAsItIs) {
    const std::string text = "[mapping]\ncross = b\n";
    ASSERT_TRUE(testsupport::write_text(path_, text));
    ASSERT_EQ(chmod(path_.c_str(), 0200), 0);
    const auto rename = [](const char* path) {
        vui_psx_pad_binds_init(path);
        return vui_psx_pad_binds_rename(path, kGuid, "Lost");
    };
    EXPECT_EQ(testsupport::bound_by_permissions(path_, rename), 0) << "2: the child could not drop its privileges";
    ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
    EXPECT_EQ(file(), text);

    // A folder in place of the file is no file to rewrite either.
    const std::string folder = dir_.file("folder.ini");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    vui_psx_pad_binds_init(folder.c_str());
    EXPECT_EQ(vui_psx_pad_binds_rename(folder.c_str(), kGuid, "Lost"), 0);
    struct stat st {};
    EXPECT_TRUE(stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

TEST(KeybindsIni, AFileThatCannotBeReadIsLeftAsItIs) {
    testsupport::ScratchDir dir{"keybinds_unreadable"};
    const std::string path = dir.file("keybinds.ini");
    const std::string text = "[player1]\ncross = J\n";
    ASSERT_TRUE(testsupport::write_text(path, text));
    ASSERT_EQ(chmod(path.c_str(), 0200), 0);
    const auto save = [](const char* path) {
        keybinds_reset();
        psx_keybinds_init(path);
        psx_keybinds_set_button(1, 4, SDL_SCANCODE_K);
        psx_keybinds_save();
        return 0;
    };
    EXPECT_EQ(testsupport::bound_by_permissions(path, save), 0) << "2: the child could not drop its privileges";
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    EXPECT_EQ(testsupport::read_text(path), text);
}

TEST_F(PadBindsStore, ControlBytesInNamesBecomeSpaces) {
    open(nullptr);
    const char* p = path_.c_str();
    const char* evil = "Pad\n[mapping]\ncross = start\r\t!";
    const char* clean = "Pad [mapping] cross = start  !";
    const struct {
        const char* what;
        void (*store)(const char* path, const char* name);
    } cases[] = {
        {"remember", [](const char* path, const char* name) { vui_psx_pad_binds_remember(path, kGuid, name, -1); }},
        {"save_profile",
         [](const char* path, const char* name) { vui_psx_pad_binds_save_profile(path, kGuid, name, 0, -1); }},
        {"rename", [](const char* path, const char* name) { vui_psx_pad_binds_rename(path, kGuid, name); }},
    };
    for (const auto& c : cases) {
        vui_psx_pad_binds_delete(p, kGuid);
        c.store(p, evil);
        char name[64];
        vui_psx_pad_binds_name(p, kGuid, name, sizeof name);
        EXPECT_STREQ(name, clean) << c.what;
        EXPECT_NE(file().find(std::string(kGuid) + " = " + clean + "\n"), std::string::npos) << c.what;
        EXPECT_EQ(label("", 6), "a") << c.what << ": " << file();
    }
    // A name read back from the file is cleaned too.
    open((std::string("[gamepads]\n") + kGuid + " = A\tB\x01\n").c_str());
    EXPECT_EQ(known(0), std::string(kGuid) + "=A B ");
}

TEST_F(PadBindsStore, ANewPadKeepsTheSlotsTheMainMappingLeavesUnbound) {
    open("[mapping]\nselect = none\ncross = a, b\nls_up = lefty-\n");
    vui_psx_pad_binds_set(path_.c_str(), kGuid, 0, 1, SDL_CONTROLLER_BUTTON_X, 0);
    EXPECT_EQ(label(kGuid, 15), "(unbound)");
    EXPECT_EQ(label(kGuid, 6), "a, b");
    EXPECT_NE(file().find("select    = none\nls_up"), std::string::npos) << file();
    EXPECT_EQ(file().find("select    = back"), std::string::npos) << file();

    // A capture replaces the whole list.
    vui_psx_pad_binds_set(path_.c_str(), kGuid, 6, 1, SDL_CONTROLLER_BUTTON_Y, 0);
    EXPECT_EQ(label(kGuid, 6), "y");
    EXPECT_EQ(label("", 6), "a, b");
}

TEST_F(PadBindsStore, PadsBeyondTheKeptOnesSurviveARewrite) {
    std::string text = "[gamepads]\n = Nameless\n";
    std::string sections;
    for (int i = 0; i < 18; ++i) {
        const std::string guid = "03000000000000000000000000000" + std::to_string(100 + i);
        text += guid + " = Pad " + std::to_string(i) + "\n";
        sections += "[mapping." + guid + "]\ndeadzone = 20\ncross = b\nls_up = lefty-\n";
    }
    open((text + "[mapping]\nls_up = lefty-\n" + sections).c_str());
    EXPECT_EQ(vui_psx_pad_binds_known_count(path_.c_str()), 16) << "an empty GUID makes no entry";
    const std::string first = "03000000000000000000000000000100";
    const std::string extra = "03000000000000000000000000000117";
    ASSERT_EQ(vui_psx_pad_binds_rename(path_.c_str(), first.c_str(), "Renamed"), 1);
    const std::string after = file();
    EXPECT_NE(after.find(extra + " = Pad 17\n"), std::string::npos) << after;
    EXPECT_NE(after.find("[mapping." + extra + "]\ndeadzone = 20\ncross = b\n"), std::string::npos) << after;
    EXPECT_EQ(after.find("Nameless"), std::string::npos);

    // Once a kept pad is gone, the extra one takes its place and is written once.
    vui_psx_pad_binds_delete(path_.c_str(), first.c_str());
    vui_psx_pad_binds_remember(path_.c_str(), extra.c_str(), "Pad 17", -1);
    const std::string last = file();
    EXPECT_EQ(last.find("[mapping." + extra + "]"), last.rfind("[mapping." + extra + "]")) << last;
    EXPECT_EQ(last.find(extra + " = Pad 17"), last.rfind(extra + " = Pad 17")) << last;
    EXPECT_EQ(last.find("[mapping." + first + "]"), std::string::npos);
    EXPECT_EQ(label(extra.c_str(), 6), "b") << "the pad keeps the slots of its section";
    EXPECT_EQ(vui_psx_pad_binds_deadzone(path_.c_str(), extra.c_str()), 20);
}

TEST(PadBindsSiblingPath, IsBuiltBesideThePath) {
    const struct {
        const char* path;
        const char* file;
        int size;
        const char* out;
    } cases[] = {
        {"/u/keybinds.ini", "input.ini", 64, "/u/input.ini"},
        {"keybinds.ini", "input.ini", 64, "input.ini"},
        {nullptr, "input.ini", 64, "input.ini"},
        {"/u/keybinds.ini", "", 64, ""},
        {"/u/keybinds.ini", "input.ini", 13, "/u/input.ini"},
        {"/u/keybinds.ini", "input.ini", 12, ""},  // cut, it would name another file
        {"/u/keybinds.ini", "input.ini", 6, ""},
        {"keybinds.ini", "input.ini", 9, ""},
    };
    for (const auto& c : cases) {
        char out[64] = "junk";
        vui_pad_binds_sibling_path(c.path, c.file, out, c.size);
        EXPECT_STREQ(out, c.out) << (c.path != nullptr ? c.path : "(null)") << " " << c.size;
    }
}

}  // namespace

}  // namespace pad_binds_store_test
