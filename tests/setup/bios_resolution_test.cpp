// BIOS resolution over folder trees of forged-CRC files and the shared BIOS folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include "setup/bios_resolution.h"
#include "setup/host_state.h"
#include "setup_fixtures.h"
#include "support/scratch_dir.h"

namespace bios_resolution_test {

namespace {

using namespace setup_test;
using testsupport::ScopedChdir;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

constexpr uint32_t kScph5552 = 0xD786F0B9u;
constexpr uint32_t kScph1001 = 0x37157331u;

class BiosResolution : public ::testing::Test {
protected:
    void SetUp() override {
        host_state_reset();
        root = dir.path() / "a" / "b" / "project";
        make_project(root);
        work = dir.path() / "work";
        fs::create_directories(work);
        g_host.config = &kCodegenConfig;
        g_host.project_root = root.string();
        g_host.config_path = (root / "game.toml").string();
    }
    void TearDown() override { host_state_reset(); }

    ScratchDir dir{"setup-bios"};
    fs::path root, work;
    ScopedEnv shared{"PSXZORV_BIOS_DIR", nullptr};
    ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
    ScopedEnv home{"HOME", nullptr};
};

TEST(HostCrc32, StandardCheckValueAndEmptyInput) {
    EXPECT_EQ(host_crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(host_crc32("", 0), 0u);
}

TEST_F(BiosResolution, RetailTestNeedsTheExactSizeAndTheExpectedCrc) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
    } cases[] = {
        {"scph5552", forged_bios(kScph5552), true},
        {"another model", forged_bios(kScph1001), false},
        {"one byte longer", forged_bios(kScph5552, 'Z', 524289), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        put(work / "image.bin", c.bytes);
        EXPECT_EQ(retail_bios_file_ok_c((work / "image.bin").string()), c.ok) << c.name;
    }
    EXPECT_FALSE(retail_bios_file_ok_c((work / "missing.bin").string()));
}

TEST_F(BiosResolution, AcceptedFileNamesOfTheExpectedEntry) {
    EXPECT_EQ(psx_known_bios_filenames(expected_bios_entry()),
              (std::vector<std::string>{"SCPH5552.BIN", "scph5552.bin", "SCPH-5552.BIN", "scph-5552.bin"}));
}

TEST_F(BiosResolution, SharedFolderFromTheEnvironment) {
    struct Case {
        const char* bios_dir;
        const char* xdg;
        const char* home;
        const char* expected;  // nullptr: none
    } cases[] = {
        {"/b", "/x", "/h", "/b"},
        {nullptr, "/x", "/h", "/x/psxzorv/bios"},
        {"", "", "/h", "/h/.local/share/psxzorv/bios"},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        shared.set(c.bios_dir);
        xdg.set(c.xdg);
        home.set(c.home);
        std::string folder;
        EXPECT_EQ(psx_shared_bios_dir(&folder), c.expected != nullptr);
        if (c.expected != nullptr) { EXPECT_EQ(folder, c.expected); }
    }
}

TEST_F(BiosResolution, AnImageInFirmwareTwoLevelsUpIsAdoptedAndRemembered) {
    put(dir.path() / "a" / "firmware" / "scph-5552.bin", forged_bios(kScph5552));
    put(root / "bios" / "SCPH1001.BIN", forged_bios(kScph1001));
    ScopedChdir cd(work);
    std::string found;
    ASSERT_TRUE(resolve_bios_arg(&found));
    const std::string expected = fs::canonical(dir.path() / "a" / "firmware" / "scph-5552.bin").string();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(g_host.staged_bios, expected);
    EXPECT_EQ(get(root / "bios.cfg"), expected + "\n");
    EXPECT_FALSE(fs::exists(work / "bios.cfg")) << "the working folder is not the project's";
}

// Images are found by their names: one of another user's, one others can write, or one in or above
// a folder others can write is passed over with one line, and the scan goes on.
TEST_F(BiosResolution, AnImageThePlayerCannotTrustIsPassedOverByTheScan) {
    const fs::path planted = root / "bios" / "SCPH5552.BIN";
    const fs::path genuine = dir.path() / "a" / "firmware" / "scph-5552.bin";
    put(planted, forged_bios(kScph5552));
    put(genuine, forged_bios(kScph5552));
    struct Case {
        const char* label;
        fs::path changed;
        unsigned mode;
        uid_t owner;
        std::string says;
    };
    std::vector<Case> cases = {
        {"writable by every user", planted, 0666, geteuid(), planted.string() + " is writable by every user"},
        {"in a folder its group can write", root / "bios", 0775, geteuid(), (root / "bios").string() + " is writable by its group"},
    };
    if (geteuid() == 0) cases.push_back({"another user's", planted, 0644, 4242, planted.string() + " belongs to another user (uid 4242)"});
    ScopedChdir cd(work);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::perms before = fs::status(c.changed).permissions();
        fs::permissions(c.changed, fs::perms(c.mode));
        ASSERT_EQ(chown(c.changed.c_str(), c.owner, c.owner), 0);
        fs::remove(root / "bios.cfg");
        g_host.staged_bios.clear();
        testing::internal::CaptureStderr();
        std::string found;
        ASSERT_TRUE(resolve_bios_arg(&found));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(found, fs::canonical(genuine).string());
        EXPECT_NE(err.find("psxzorv: passing over " + planted.string() + ": " + c.says + "\n"), std::string::npos) << err;
        fs::permissions(c.changed, before);
        ASSERT_EQ(chown(c.changed.c_str(), geteuid(), getegid()), 0);
    }
    // A folder climbed through that others can write: the image above it is passed over too.
    fs::remove(planted);
    fs::remove(root / "bios.cfg");
    g_host.staged_bios.clear();
    fs::permissions(dir.path() / "a" / "b", fs::perms(0777));
    testing::internal::CaptureStderr();
    std::string found;
    EXPECT_FALSE(resolve_bios_arg(&found));
    EXPECT_NE(testing::internal::GetCapturedStderr().find((dir.path() / "a" / "b").string() + " is writable by every user"),
              std::string::npos);
    fs::permissions(dir.path() / "a" / "b", fs::perms(0755));
}

// The working folder's bios.cfg is not the player's choice: only the project's and the product's count.
TEST_F(BiosResolution, TheWorkingFoldersBiosCfgIsNeverRead) {
    put(work / "planted.bin", forged_bios(kScph5552));
    put(work / "bios.cfg", (work / "planted.bin").string() + "\n");
    ScopedChdir cd(work);
    std::string found;
    EXPECT_FALSE(resolve_bios_arg(&found));
    EXPECT_EQ(found, "");
}

TEST_F(BiosResolution, AnExistingBiosCfgStopsTheScan) {
    put(root / "bios" / "SCPH5552.BIN", forged_bios(kScph5552));
    ScopedChdir cd(work);
    for (const char* text : {"", "/no/such/bios.bin\n"}) {
        put(root / "bios.cfg", text);
        std::string found;
        EXPECT_FALSE(resolve_bios_arg(&found)) << text;
        EXPECT_EQ(found, "");
        EXPECT_EQ(get(root / "bios.cfg"), text) << "the player's choice stays";
    }
    put(root / "bios.cfg", "bios/SCPH5552.BIN\n");
    std::string found;
    ASSERT_TRUE(resolve_bios_arg(&found)) << "a relative line resolves under the root";
    EXPECT_EQ(found, fs::canonical(root / "bios" / "SCPH5552.BIN").string());
}

TEST_F(BiosResolution, AnOpenBiosChoiceOfThisProcessFindsNothing) {
    put(root / "bios" / "SCPH5552.BIN", forged_bios(kScph5552));
    ScopedChdir cd(work);
    g_host.bios_choice_recorded = true;
    std::string found;
    EXPECT_FALSE(resolve_bios_arg(&found));
    EXPECT_FALSE(fs::exists(root / "bios.cfg"));
}

TEST_F(BiosResolution, TheSharedFolderIsSearchedButPartialCopiesAreNeverTaken) {
    const fs::path folder = dir.path() / "shared";
    shared.set(folder.c_str());
    put(folder / "SCPH5552.BIN.part", forged_bios(kScph5552));
    put(folder / ".hidden", forged_bios(kScph5552));
    std::string found;
    EXPECT_FALSE(shared_bios_find(&found));
    put(folder / "my dump.rom", forged_bios(kScph5552));
    ASSERT_TRUE(shared_bios_find(&found));
    EXPECT_EQ(fs::path(found).filename(), "my dump.rom");
}

TEST_F(BiosResolution, ThePlayersImageIsCopiedIntoTheSharedFolder) {
    const fs::path folder = dir.path() / "data" / "psxzorv" / "bios";
    xdg.set((dir.path() / "data").c_str());
    put(work / "mine.bin", forged_bios(kScph5552));
    g_host.staged_bios = (work / "mine.bin").string();
    keep_bios_in_shared_folder();
    EXPECT_EQ(get(folder / "SCPH5552.BIN"), forged_bios(kScph5552));
    EXPECT_FALSE(fs::exists(folder / "SCPH5552.BIN.part"));
}

TEST_F(BiosResolution, AFailedCopyLeavesNoPartialFile) {
    const fs::path folder = dir.path() / "shared";
    shared.set(folder.c_str());
    put(folder / "SCPH5552.BIN" / "occupied", "a folder stands where the copy goes\n");
    put(work / "mine.bin", forged_bios(kScph5552));
    g_host.staged_bios = (work / "mine.bin").string();
    testing::internal::CaptureStderr();
    keep_bios_in_shared_folder();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("could not copy the BIOS into the shared folder " + folder.string()), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(folder / "SCPH5552.BIN.part"));
}

TEST_F(BiosResolution, OpenbiosFalseInGameTomlRequiresTheRetailImage) {
    struct Case {
        const char* toml;
        bool required;
    } cases[] = {
        {"[game]\n", false},
        {"[game]\n  openbios = false\n", true},
        {"openbios=false\n\topenbios =  true\n", false},
        {"openbios = true\n[x]\nopenbios = false\n", true},
        {"openbios_x = false\n", false},
    };
    for (const Case& c : cases) {
        put(root / "game.toml", c.toml);
        EXPECT_EQ(host_title_requires_retail_bios(), c.required) << c.toml;
    }
}

}  // namespace

}  // namespace bios_resolution_test
