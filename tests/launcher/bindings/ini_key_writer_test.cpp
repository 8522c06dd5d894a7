// The INI key writer keeps every other line of a shared file; key labels name keyboard codes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "frontend/frame_loop/input/host_keymap.h"
#include "launcher/bindings/key_labels.h"
#include "launcher/bindings/ini_kv_write.h"
#include "support/bounded_run.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace ini_key_writer_test {

namespace {

using testsupport::read_text;
using testsupport::write_text;

TEST(IniKeyWriter, ChangesOneKeyAndKeepsEveryOtherLine) {
    testsupport::ScratchDir dir{"ini_key_writer"};
    const std::string path = dir.file("config.ini");
    struct Case {
        const char* what;
        const char* before;
        const char* section;
        const char* key;
        const char* after;
    };
    const Case cases[] = {
        {"a commented-out default becomes active in its place", "# top\n[KeyMap]\n#  Turbo = Tab\nx = 1\n",
         "KeyMap", "Turbo", "# top\n[KeyMap]\nTurbo = F5\nx = 1\n"},
        {"an active line wins over an earlier commented one", "[KeyMap]\n# Turbo = Tab\nTurbo = Tab\n", "KeyMap",
         "Turbo", "[KeyMap]\n# Turbo = Tab\nTurbo = F5\n"},
        {"section and key differ in case only", "[keymap]\nTURBO=Tab\n", "KeyMap", "Turbo", "[keymap]\nTurbo = F5\n"},
        {"a longer key of the same start is another key", "[KeyMap]\nTurboToggle = T\n", "KeyMap", "Turbo",
         "[KeyMap]\nTurboToggle = T\nTurbo = F5\n"},
        {"inserted after the last non-blank line, blank lines stay after it", "[KeyMap]\nx = 1\n\n\n[Video]\ny = 2\n",
         "KeyMap", "Turbo", "[KeyMap]\nx = 1\nTurbo = F5\n\n\n[Video]\ny = 2\n"},
        {"a section of blank lines gets the key after its header", "[KeyMap]\n\n[Video]\n", "KeyMap", "Turbo",
         "[KeyMap]\nTurbo = F5\n\n[Video]\n"},
        {"only the first section of the name is searched", "[KeyMap]\na = 1\n[Video]\n[KeyMap]\nTurbo = Tab\n",
         "KeyMap", "Turbo", "[KeyMap]\na = 1\nTurbo = F5\n[Video]\n[KeyMap]\nTurbo = Tab\n"},
        {"a missing section is appended after an empty line", "[Video]\ny = 2\n", "KeyMap", "Turbo",
         "[Video]\ny = 2\n\n[KeyMap]\nTurbo = F5\n"},
        {"no second empty line before an appended section", "[Video]\n\n", "KeyMap", "Turbo",
         "[Video]\n\n[KeyMap]\nTurbo = F5\n"},
        {"an empty file gets the header and the key", "", "KeyMap", "Turbo", "[KeyMap]\nTurbo = F5\n"},
        {"carriage returns go, a last line without line feed stays", "[Video]\r\ny = 2\r\n[KeyMap]\r\nTurbo = Tab",
         "KeyMap", "Turbo", "[Video]\ny = 2\n[KeyMap]\nTurbo = F5\n"},
        {"an indented header opens its section", "  [KeyMap]\n\tTurbo = Tab\n", "KeyMap", "Turbo",
         "  [KeyMap]\nTurbo = F5\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(write_text(path, c.before));
        EXPECT_EQ(launcher_ini_kv_write(path.c_str(), c.section, c.key, "F5"), 1);
        EXPECT_EQ(read_text(path), c.after);
    }
}

TEST(IniKeyWriter, AMissingFileGetsExactlyTheHeaderAndTheKey) {
    testsupport::ScratchDir dir{"ini_key_writer_missing"};
    const std::string path = dir.file("new.ini");
    EXPECT_EQ(launcher_ini_kv_write(path.c_str(), "KeyMap", "Turbo", nullptr), 1);
    EXPECT_EQ(read_text(path), "[KeyMap]\nTurbo = \n") << "a null value writes an empty value";
}

// A write that does not happen says why (for root too), and one that does clears the reason.
TEST(IniKeyWriter, AFileThatCannotBeWrittenSaysWhy) {
    testsupport::ScratchDir dir{"ini_key_writer_refused"};
    ASSERT_TRUE(write_text(dir.file("plain"), "a file, not a folder"));
    std::filesystem::create_directories(dir.path() / "folder.ini" / "inside");
    struct Case {
        std::string path;
        const char* reason;
    } const cases[] = {
        {dir.file("plain") + "/config.ini", "cannot create a file in its folder: Not a directory"},
        {dir.file("folder.ini"), "it exists but cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(launcher_ini_kv_write(c.path.c_str(), "KeyMap", "Turbo", "F4"), 0);
        EXPECT_STREQ(launcher_ini_kv_failure(), c.reason);
    }
    EXPECT_EQ(read_text(dir.file("plain")), "a file, not a folder");
    EXPECT_EQ(launcher_ini_kv_write(dir.file("config.ini").c_str(), "KeyMap", "Turbo", "F4"), 1);
    EXPECT_STREQ(launcher_ini_kv_failure(), "");
}

// A value, key or section with a line feed or another control character would write a line of its
// own (a forged [KeyMap] section): the write is refused and the file kept as it was.
TEST(IniKeyWriter, ControlCharactersAreRefusedAndTheFileKept) {
    testsupport::ScratchDir dir{"ini_key_writer_control"};
    const std::string path = dir.file("config.ini");
    const std::string before = "[Controller.abc]\nName = Blue Pad\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } const cases[] = {
        {"Controller.abc", "Name", "Pad\n[KeyMap]\nQuit = Space"},
        {"Controller.abc", "Name", "Pad\rQuit = Space"},
        {"Controller.abc", "Name", "tab\there"},
        {"Controller.abc", "Name", "delete\x7f"},
        {"Controller.abc", "Na\nme", "Red"},
        {"Key\nMap", "Name", "Red"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_text(path, before));
        EXPECT_EQ(launcher_ini_kv_write(path.c_str(), c.section, c.key, c.value), 0) << c.value;
        EXPECT_STREQ(launcher_ini_kv_failure(), "it holds a control character");
        EXPECT_EQ(read_text(path), before) << c.value;
    }
    EXPECT_EQ(launcher_ini_kv_write(path.c_str(), "Controller.abc", "Name", "Pad [KeyMap] Quit = Space"), 1);
    EXPECT_EQ(read_text(path), "[Controller.abc]\nName = Pad [KeyMap] Quit = Space\n");
}

// A file under the name that is a FIFO or a device is neither waited on nor read, and stays.
TEST(IniKeyWriter, AFifoOrADeviceIsLeftAsItIs) {
    testsupport::ScratchDir dir{"ini_key_writer_fifo"};
    const std::string fifo = dir.file("fifo.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = dir.file("zero.ini");
    std::filesystem::create_symlink("/dev/zero", zero);
    for (const std::string& path : {fifo, zero}) {
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            const int written = launcher_ini_kv_write(path.c_str(), "KeyMap", "Turbo", "F4");
            std::printf("%d %s\n", written, launcher_ini_kv_failure());
            return 0;
        });
        ASSERT_TRUE(run.finished) << path;
        EXPECT_EQ(run.output, "0 it exists but cannot be read\n") << path;
    }
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(std::filesystem::is_symlink(zero));
}

// The runtime reads config.ini's [KeyMap] at game start; what the writer leaves is what it binds.
TEST(IniKeyWriter, HotkeysWrittenAreReadBackByTheRuntime) {
    testsupport::ScratchDir dir{"ini_key_writer_keymap"};
    const std::string path = dir.file("config.ini");
    struct Case {
        const char* before;
        const char* value;
        int32_t scancode;  // of the first binding; 0 for none
        uint32_t modifiers;
    };
    const Case cases[] = {
        {"[KeyMap]\n# Turbo = Tab\nTurbo = Tab\n", "F5", 62, 0},
        {"[Video]\nx = 1\n", "Ctrl+F6", 63, HOST_KEY_CTRL},
        {"[KeyMap]\nTurbo = Tab\n", "None", 0, 0},
    };
    struct Reset {
        ~Reset() { host_keymap_load(nullptr); }
    } reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(write_text(path, c.before));
        ASSERT_EQ(launcher_ini_kv_write(path.c_str(), "KeyMap", "Turbo", c.value), 1);
        host_keymap_load(path.c_str());
        HostKeyBinding bindings[HOST_KEY_MAX_BINDINGS] = {};
        const int count = host_keymap_bindings(HOST_KEY_TURBO, bindings);
        if (c.scancode == 0) {
            EXPECT_EQ(count, 0);
            continue;
        }
        ASSERT_EQ(count, 1);
        EXPECT_EQ(bindings[0].scancode, c.scancode);
        EXPECT_EQ(bindings[0].modifiers, c.modifiers);
    }
}

TEST(KeyLabels, NameEveryKindOfCode) {
    struct Case {
        int code;
        const char* label;
    };
    const Case cases[] = {
        {0, "(unbound)"},     {4, "A"},           {40, "Return"},      {229, "Right Shift"},
        {513, "Mouse1"},      {514, "Mouse2"},    {517, "Mouse5"},     {300, "(unbound)"},
        {511, "(unbound)"},   {512, "(unbound)"}, {518, "(unbound)"},  {-3, "(unbound)"},
    };
    for (const Case& c : cases) EXPECT_STREQ(scancode_label(c.code), c.label) << c.code;
}

}  // namespace

}  // namespace ini_key_writer_test
