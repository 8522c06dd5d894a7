// input.ini: the default text written byte for byte, read back into the same mapping, source
// lists, sections, the enabled switch and the dead zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/input_config.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/keybinds.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace input_config_test {

namespace {

std::string s_user_dir;

class InputConfig : public testing::Test {
protected:
    void SetUp() override {
        host_input_reset();
        s_user_dir = dir_.path().string();
        InputHostHooks hooks{};
        hooks.user_dir = [] { return s_user_dir.c_str(); };
        input_set_host_hooks(&hooks);
    }
    void TearDown() override { host_input_reset(); }

    void load(const std::string& text) {
        testsupport::write_text(dir_.file("input.ini"), text);
        load_input_config("/nowhere/psxzorv");
    }
    const PsxButtonMap& slot(const char* name, const PsxButtonMapping& map = gamepad_default_map()) {
        for (const PsxButtonMap& s : map) {
            if (s.name == name) return s;
        }
        ADD_FAILURE() << name;
        return map[0];
    }

    testsupport::ScratchDir dir_{"input_ini"};
};

using Sources = std::vector<std::pair<int, int>>;

Sources sources_of(const PsxButtonMap& slot) {
    Sources out;
    for (const MapSource& s : slot.sources) out.emplace_back(s.kind, s.index);
    return out;
}

TEST_F(InputConfig, MissingFileIsCreatedByteForByteAndKeybindsBesideIt) {
    load_input_config("/nowhere/psxzorv");
    const std::string expected =
        "; PSXZorv input mapping. PSX buttons are active when any listed source is pressed.\n"
        "; Sources use SDL/Xbox names: a,b,x,y,back,start,leftshoulder,rightshoulder,\n"
        "; lefttrigger[/+],righttrigger[/+],leftstick,rightstick (stick clicks -> L3/R3),\n"
        "; dpup,dpdown,dpleft,dpright,leftx-/leftx+/lefty-/lefty+.\n"
        "; Axis capture may append +/\xE2\x88\x92; both forms are accepted. PSX slots are digital.\n"
        "; Optional per-device overrides: [mapping.<sdl-guid>].\n"
        "\n"
        "[controller]\n"
        "enabled = true\n"
        "device = 0\n"
        "deadzone = 3277\n"
        "\n"
        "[mapping]\n"
        "up = dpup\ndown = dpdown\nleft = dpleft\nright = dpright\ncross = a\ncircle = b\nsquare = x\n"
        "triangle = y\nl1 = leftshoulder\nr1 = rightshoulder\nl2 = lefttrigger\nr2 = righttrigger\n"
        "l3 = leftstick\nr3 = rightstick\nstart = start\nselect = back\nls_up = lefty-\nls_down = lefty+\n"
        "ls_left = leftx-\nls_right = leftx+\nrs_up = righty-\nrs_down = righty+\nrs_left = rightx-\n"
        "rs_right = rightx+\n";
    EXPECT_EQ(testsupport::read_text(dir_.file("input.ini")), expected);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("keybinds.ini")));
}

TEST_F(InputConfig, DefaultTextReadsBackAsTheBuiltInMapping) {
    load_input_config("/nowhere/psxzorv");
    const PsxButtonMapping built_in = gamepad_default_map();
    host_input_reset();
    input_set_host_hooks(nullptr);
    InputHostHooks hooks{};
    hooks.user_dir = [] { return s_user_dir.c_str(); };
    input_set_host_hooks(&hooks);
    load_input_config("/nowhere/psxzorv");  // the file exists now: read, not written
    for (size_t i = 0; i < kPsxButtonMapSlots; ++i) {
        EXPECT_EQ(sources_of(gamepad_default_map()[i]), sources_of(built_in[i])) << built_in[i].name;
        EXPECT_EQ(gamepad_default_map()[i].sources.size(), 1u) << built_in[i].name;
    }
    EXPECT_EQ(sources_of(slot("l2")), (Sources{{2, 4}}));
    EXPECT_EQ(sources_of(slot("ls_up")), (Sources{{3, 1}}));
    EXPECT_EQ(sources_of(slot("select")), (Sources{{1, 4}}));
}

TEST_F(InputConfig, SourceLists) {
    struct Case {
        const char* text;
        Sources sources;
    };
    const Case cases[] = {
        {"dpup, lefty-", {{1, 11}, {3, 1}}},
        {"lefttrigger", {{2, 4}}},
        {"lefttrigger+", {{2, 4}}},
        {"lefttrigger-", {{3, 4}}},
        {"RT", {{2, 5}}},
        {"leftx", {}},
        {"leftx-", {{3, 0}}},
        {"a+", {{1, 0}}},
        {"none, disabled, , bogus", {}},
        {"view, menu, guide, lb, r1", {{1, 4}, {1, 6}, {1, 5}, {1, 9}, {1, 10}}},
        {"lsup, rsright", {{3, 1}, {2, 2}}},
        {"a, a", {{1, 0}, {1, 0}}},
        {"dpadleft", {{1, 13}}},
        {"misc1", {{1, 15}}},      // SDL's own button name
        {"paddle1", {{1, 16}}},
        {"+", {}},
    };
    for (const Case& c : cases) {
        Sources got;
        for (const MapSource& s : parse_source_list(c.text)) got.emplace_back(s.kind, s.index);
        EXPECT_EQ(got, c.sources) << c.text;
    }
}

TEST_F(InputConfig, LinesSectionsAndComments) {
    load("[mapping]\n"
         "cross = b ; comment\n"
         "circle = a # other\n"
         "square =\n"
         "triangle x\n"
         "unknown = a\n"
         "[Mapping.ABC]\n"
         "cross = y\n"
         "[mapping.]\n"
         "cross = guide\n"
         "[mappingx]\n"
         "cross = guide\n");
    EXPECT_EQ(sources_of(slot("cross")), (Sources{{1, 1}}));
    EXPECT_EQ(sources_of(slot("circle")), (Sources{{1, 0}}));
    EXPECT_TRUE(slot("square").sources.empty());
    EXPECT_EQ(sources_of(slot("triangle")), (Sources{{1, 3}})) << "a line without = is ignored";
    ASSERT_EQ(gamepad_device_maps().size(), 1u);
    const PsxButtonMapping& abc = gamepad_device_maps().at("abc");
    EXPECT_EQ(sources_of(slot("cross", abc)), (Sources{{1, 3}}));
    EXPECT_EQ(sources_of(slot("circle", abc)), (Sources{{1, 0}})) << "copied from [mapping] as it stood";
}

TEST_F(InputConfig, PerGamepadSectionBeforeMappingStartsFromTheBuiltIns) {
    load("[mapping.0300abcd]\nup = a\n[mapping]\ncross = y\n");
    const PsxButtonMapping& pad = gamepad_device_maps().at("0300abcd");
    EXPECT_EQ(sources_of(slot("cross", pad)), (Sources{{1, 0}}));
    EXPECT_EQ(sources_of(slot("up", pad)), (Sources{{1, 0}}));
    EXPECT_EQ(sources_of(slot("cross")), (Sources{{1, 3}}));
}

TEST_F(InputConfig, EnabledSwitch) {
    load("[controller]\nenabled = maybe\n[mapping.ff]\nup = a\n");
    EXPECT_FALSE(slot("up").sources.empty()) << "an unknown value keeps enabled";
    load("[controller]\nenabled = OFF\ndevice = keyboard\n[mapping.ff]\nup = a\n");
    for (const PsxButtonMap& s : gamepad_default_map()) EXPECT_TRUE(s.sources.empty()) << s.name;
    for (const PsxButtonMap& s : gamepad_device_maps().at("ff")) EXPECT_TRUE(s.sources.empty()) << s.name;
}

TEST_F(InputConfig, DeadzoneValues) {
    struct Case {
        const char* value;
        int deadzone;
    };
    const Case cases[] = {{"40000", 32767}, {"-5", 0}, {"abc", 0}, {"8000 units", 8000}, {"3277", 3277}};
    for (const Case& c : cases) {
        load(std::string("[controller]\ndeadzone = ") + c.value + "\n");
        EXPECT_EQ(input_default_deadzone(), c.deadzone) << c.value;
    }
}

TEST_F(InputConfig, FolderIsTheUserFolderElseTheProgramFolder) {
    EXPECT_EQ(input_files_folder("/opt/game/psxzorv"), s_user_dir);
    std::string anchor;
    keybinds_anchor(&anchor, "/opt/game/psxzorv");
    EXPECT_EQ(anchor, s_user_dir + "/");
    input_set_host_hooks(nullptr);
    EXPECT_EQ(input_files_folder("/opt/game/psxzorv"), "/opt/game");
    // A bare name found on the search path: the running executable's folder, never the working one.
    const std::filesystem::path running = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(input_files_folder("psxzorv"), running.parent_path().string());
    EXPECT_EQ(input_files_folder(nullptr), running.parent_path().string());
    keybinds_anchor(&anchor, "/opt/game/psxzorv");
    EXPECT_EQ(anchor, "/opt/game/psxzorv");
    keybinds_anchor(&anchor, "psxzorv");
    EXPECT_EQ(anchor, running.string());
}

TEST_F(InputConfig, HostKeymapGetsConfigIniBesideTheFilesOrNothing) {
    static std::vector<std::string> calls;
    calls.clear();
    InputHostHooks hooks{};
    hooks.user_dir = [] { return s_user_dir.c_str(); };
    hooks.host_keymap_load = [](const char* path) {
        calls.push_back(path ? path : "(defaults)");
        return 1;
    };
    input_set_host_hooks(&hooks);
    testsupport::ScopedChdir here(dir_.path() / "..");
    load_host_keymap("/nowhere/psxzorv");
    testsupport::write_text(dir_.file("config.ini"), "");
    load_host_keymap("/nowhere/psxzorv");
    EXPECT_EQ(calls, (std::vector<std::string>{"(defaults)", dir_.file("config.ini")}));
}

TEST_F(InputConfig, AnInputFileThatCannotBeCreatedIsReported) {
    testsupport::write_text(dir_.file("plain"), "a file, not a folder");
    s_user_dir = dir_.file("plain");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    load_input_config("/nowhere/psxzorv");
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("psxzorv: could not create " + dir_.file("plain") +
                       "/input.ini: cannot create a file in its folder: Not a directory\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(sources_of(slot("l2")), (Sources{{2, 4}})) << "the built-in mapping stays";
}

}  // namespace

}  // namespace input_config_test
