// Disc preparation: the install's converter run without a shell, its second interpreter name, and
// each failure's one-line reason.
#include "frontend/game_run/launcher_services/launcher_disc_prepare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "config/disc_and_bios/disc_choice.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_disc_prepare_test {

namespace fs = std::filesystem;

namespace {

class LauncherDiscPrepare : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"disc_prepare"};
    fs::path install = dir.path() / "install";
    fs::path bin = dir.path() / "bin";
    // Only the fake interpreters are found: a missing name stays missing.
    testsupport::ScopedEnv path{"PATH", bin.c_str()};

    void SetUp() override {
        fs::create_directories(install / "tools");
        fs::create_directories(bin);
        ASSERT_TRUE(testsupport::write_text(install / "tools/prepare_disc.py", "# run by the fake interpreters\n"));
        ae_prepare_disc_set_folder(install.c_str());
    }
    void TearDown() override { ae_prepare_disc_set_folder(""); }

    // A fake interpreter: records its arguments, runs `body` with the output folder in $5.
    void interpreter(const char* name, const std::string& body) {
        const fs::path file = bin / name;
        ASSERT_TRUE(testsupport::write_text(
            file, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"" + (dir.path() / name).string() + ".args\"\nset -- \"$0\" \"$@\"\n" + body + "\n"));
        ::chmod(file.c_str(), 0755);
    }

    std::string dump(const std::string& name = "dump.img") {
        const fs::path file = dir.path() / name;
        EXPECT_TRUE(testsupport::write_text(file, "raw"));
        return file.string();
    }
};

// A file name with quotes, blanks and a command substitution reaches the converter as it is.
TEST_F(LauncherDiscPrepare, SecondInterpreterNameAndNamesAsTheyAre) {
    interpreter("python", ": > \"$5/disc.cue\"; : > \"$5/disc.bin\"");
    const std::string source = dump("my \"best\" dump $(touch pwned).img");
    char out[512] = "old";
    char error[640] = "old";
    ASSERT_EQ(ae_prepare_disc(source.c_str(), out, sizeof out, error, sizeof error), 1) << error;
    EXPECT_STREQ(error, "");
    // The cue sheet is taken over the bin file, as the launch would mount it.
    EXPECT_EQ(std::string(out), normalize_disc_path_for_launch((install / "prepared-disc/disc.cue").string()));
    const std::string args = testsupport::read_text(dir.path() / "python.args");
    EXPECT_NE(args.find("\n" + (install / "tools/prepare_disc.py").string() + "\n" + source + "\n--out-dir\n" +
                        (install / "prepared-disc").string() + "\n"),
              std::string::npos)
        << args;
    EXPECT_FALSE(fs::exists(dir.path() / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(LauncherDiscPrepare, BinFileWhenNoCueSheet) {
    interpreter("python3", ": > \"$5/disc.bin\"");
    const std::string source = dump();
    char out[512];
    char error[640];
    ASSERT_EQ(ae_prepare_disc(source.c_str(), out, sizeof out, error, sizeof error), 1) << error;
    EXPECT_EQ(std::string(out), normalize_disc_path_for_launch((install / "prepared-disc/disc.bin").string()));
    EXPECT_FALSE(fs::exists(dir.path() / "python.args"));  // the first name worked
}

TEST_F(LauncherDiscPrepare, Failures) {
    struct Case {
        const char* name;
        const char* python3;  // null: absent
        const char* python;
        bool folder;
        bool source;
        const char* error;
    };
    const Case cases[] = {
        {"both fail", "exit 3", "exit 3", true, true,
         "prepare_disc.py failed (exit 3). Check the dump is 2448 bytes/sector."},
        {"none installed", nullptr, nullptr, true, true,
         "prepare_disc.py failed (exit 127). Check the dump is 2448 bytes/sector."},
        {"nothing written", "exit 0", nullptr, true, true, "prepare_disc finished but no .cue/.bin was written."},
        {"no converter", "exit 0", nullptr, false, true, "tools/prepare_disc.py not found near the executable."},
        {"no dump", "exit 0", nullptr, true, false, "Source dump not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bin / "python3");
        fs::remove(bin / "python");
        if (c.python3) interpreter("python3", c.python3);
        if (c.python) interpreter("python", c.python);
        ae_prepare_disc_set_folder(c.folder ? install.c_str() : "");
        const std::string source = c.source ? dump() : (dir.path() / "absent.img").string();
        char out[512] = "old";
        char error[640] = "";
        EXPECT_EQ(ae_prepare_disc(source.c_str(), out, sizeof out, error, sizeof error), 0);
        EXPECT_STREQ(out, "");
        EXPECT_STREQ(error, c.error);
    }
}

TEST_F(LauncherDiscPrepare, BadArgumentsWriteNothing) {
    char out[16] = "old";
    char error[64] = "old";
    EXPECT_EQ(ae_prepare_disc(nullptr, out, sizeof out, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc("", out, sizeof out, error, sizeof error), 0);
    EXPECT_EQ(ae_prepare_disc(dump().c_str(), out, 0, error, sizeof error), 0);
    EXPECT_STREQ(out, "old");
    EXPECT_STREQ(error, "old");
}

}  // namespace

}  // namespace launcher_disc_prepare_test
