// The launcher's disc check over mastered discs with right and wrong serials, inside and outside
// rosters of two and three discs.
#include "frontend/game_run/launcher_services/launcher_disc_check.h"

#include <cstring>
#include <string>

#include "config/disc_and_bios/disc_keys.h"
#include "config/disc_and_bios/disc_roster_run.h"
#include "devices/cdrom/disc_identity.h"
#include "frontend/startup/config_steps/regional.h"
#include "runtime/sha256.h"
#include "runtime/trace/fntrace.h"
#include "tests/frontend/startup_fixture.h"
#include "support/guest_disc.h"
#include "state/start_refusal_record.h"

namespace launcher_disc_check_test {

namespace fs = std::filesystem;

namespace {

class LauncherDiscCheck : public ::testing::Test {
protected:
    TempFolder folder;

    void SetUp() override {
        // Discs booting SLUS-00001..3, one of another game and one whose boot file names no serial.
        for (const char* serial : {"SLUS_000.01", "SLUS_000.02", "SLUS_000.03", "SLES_000.09", "MAIN.EXE"}) {
            const std::string name(serial);
            if (!master_disc(folder / ("tree_" + name), disc(name), name)) GTEST_SKIP() << "xorriso is not installed";
            // The same disc under another name, outside any roster.
            fs::copy_file(disc(name), outside(name));
        }
        write_file(folder / "noise.bin", std::string(70000, '\x5a'));
        disc_keys_install_identify_services();
    }
    void TearDown() override {
        set_front_end_disc_roster(DiscRosterRun{});
        PSXZorvV4::identify_disc_set_resolution_services(nullptr, nullptr);
        ae_disc_check_configure(nullptr, 0, 0);
        ae_disc_check_refuse_boot(nullptr, nullptr);
        psx_start_refusal_reset();
    }
    std::string disc(const std::string& boot_file) const { return (folder / (boot_file + ".iso")).string(); }
    std::string outside(const std::string& boot_file) const { return (folder / ("picked_" + boot_file + ".iso")).string(); }

    static std::string disc_note() {
        char json[1024] = {};
        psx_start_launcher_status_json(json, sizeof json);
        return json;
    }
};

TEST_F(LauncherDiscCheck, Verdicts) {
    struct Case {
        const char* name;
        const char* title_serial;
        std::vector<std::string> roster;  // boot files of the roster discs, in set order
        std::string picked;               // boot file of the picked disc ("noise" for no volume)
        bool picked_from_roster;          // the roster's own path (else the disc's own file)
        int verdict;
        int serial_verdict;
        int header_ok;  // serial_found, the ISO header row's flag
        const char* serial;
        const char* expected;
        const char* note_end;
    };
    const std::vector<std::string> three = {"SLUS_000.01", "SLUS_000.02", "SLUS_000.03"};
    const Case cases[] = {
        {"the title's disc", "SLUS-00001", {}, "SLUS_000.01", false, 1, 1, 1, "SLUS-00001", "SLUS-00001",
         "tracks=1\"}"},
        {"another game's disc", "SLUS-00001", {}, "SLES_000.09", false, 3, 2, 1, "SLES-00009", "SLUS-00001",
         "the disc does not carry the expected serial\"}"},
        {"outside the roster, one of the set", "", three, "SLUS_000.02", false, 1, 1, 1, "SLUS-00002",
         "SLUS-00001, SLUS-00002, SLUS-00003", "tracks=1\"}"},
        {"outside the roster, none of the set", "", three, "SLES_000.09", false, 3, 2, 1, "SLES-00009",
         "SLUS-00001, SLUS-00002, SLUS-00003", "; the disc does not carry the expected serial\"}"},
        {"second disc of a pair", "", {"SLUS_000.01", "SLUS_000.02"}, "SLUS_000.02", true, 1, 1, 1, "SLUS-00002",
         "SLUS-00002", "tracks=1\"}"},
        {"a valid volume without a serial", "", {}, "MAIN.EXE", false, 1, 0, 1, "", "", "tracks=1\"}"},
        {"no volume", "SLUS-00001", {}, "noise", false, 3, 0, 0, "", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscRosterRun roster;
        for (const std::string& boot : c.roster) {
            roster.paths.push_back(disc(boot));
            std::string serial = boot.substr(0, 4) + "-" + boot.substr(5, 3) + boot.substr(9, 2);
            roster.serials.push_back(serial);
        }
        set_front_end_disc_roster(roster);
        ae_disc_check_configure(c.title_serial, 0, 0);
        const std::string path = c.picked == "noise"       ? (folder / "noise.bin").string()
                                 : c.picked_from_roster ? disc(c.picked)
                                                        : outside(c.picked);
        ZorvLauncherCDiscVerify out;
        std::memset(&out, 0xEE, sizeof out);
        ASSERT_EQ(ae_disc_verify(path.c_str(), &out), 1);
        EXPECT_EQ(out.verdict, c.verdict);
        EXPECT_EQ(out.serial_verdict, c.serial_verdict);
        EXPECT_EQ(out.serial_found, c.header_ok);
        EXPECT_STREQ(out.serial, c.serial);
        EXPECT_STREQ(out.expected_serials, c.expected);
        EXPECT_EQ(out.quit_now, 0);
        EXPECT_EQ(out.tracks_ok, 1);
        const std::string note = disc_note();
        EXPECT_NE(note.find(std::string("\"disc\": \"verdict=") + (c.verdict == 1 ? "ok" : "refused")), std::string::npos)
            << note;
        if (c.note_end != nullptr) {
            EXPECT_EQ(note.substr(note.size() - std::strlen(c.note_end)), c.note_end) << note;
        }
    }
}

TEST_F(LauncherDiscCheck, ExpectedCrcMismatchIsAWarning) {
    ae_disc_check_configure("SLUS-00001", 0x12345678u, 1);
    ZorvLauncherCDiscVerify out{};
    ASSERT_EQ(ae_disc_verify(outside("SLUS_000.01").c_str(), &out), 1);
    EXPECT_EQ(out.serial_verdict, 1);
    EXPECT_EQ(out.verdict, 2);
    EXPECT_NE(disc_note().find("verdict=warning"), std::string::npos) << disc_note();
}

// Before the game starts, the regional catalog decides alone: another backend's disc is handed
// over, a disc of no backend is refused, both without identification.
TEST_F(LauncherDiscCheck, RegionalCatalogDecidesBeforeTheGameStarts) {
    struct RegionalReset {
        RegionalReset() { PSXZorvV4::regional::reset(); }
        ~RegionalReset() { PSXZorvV4::regional::reset(); }
    } reset;
    const int was_started = fntrace_is_game_started();
    fntrace_restore_game_started(0);
    const std::string other_disc = outside("SLES_000.09");
    uint8_t digest[32];
    ASSERT_EQ(psx_sha256_file(other_disc.c_str(), digest), 0);
    char hex[65];
    psx_sha256_hex(digest, hex);
    write_file(folder / "psxzorv", "");
    write_file(folder / "other", "");
    write_file(folder / "regional-launch.toml",
               "[[profile]]\nid = \"SLUS-00001\"\nsha256 = \"" + std::string(64, 'a') +
                   "\"\nsize = 1\nbackend = \"psxzorv\"\n[[profile]]\nid = \"SLES-00009\"\nsha256 = \"" + hex +
                   "\"\nsize = " + std::to_string(fs::file_size(other_disc)) + "\nbackend = \"other\"\n");
    PSXZorvV4::regional::load((folder / "psxzorv").string());
    ae_disc_check_configure("SLUS-00001", 0, 0);
    ZorvLauncherCDiscVerify out;
    std::memset(&out, 0xEE, sizeof out);
    ASSERT_EQ(ae_disc_verify(other_disc.c_str(), &out), 1);
    EXPECT_EQ(out.verdict, 1);
    EXPECT_EQ(out.quit_now, 1);
    EXPECT_STREQ(out.serial, "") << "no identification";
    std::memset(&out, 0xEE, sizeof out);
    ASSERT_EQ(ae_disc_verify(outside("SLUS_000.02").c_str(), &out), 1);
    EXPECT_EQ(out.verdict, 3);
    EXPECT_EQ(out.quit_now, 0);
    EXPECT_STREQ(out.serial, "");
    fntrace_restore_game_started(was_started);
}

// An image the drive cannot mount is refused, and the record says why.
TEST_F(LauncherDiscCheck, AnImageTheDriveCannotMountIsRefusedWithTheReason) {
    ae_disc_check_configure("", 0, 0);
    const std::string iso = disc("SLUS_000.01");
    const std::string whole = (folder / "whole.bin").string();
    const std::string cut = (folder / "cut.bin").string();
    ASSERT_TRUE(testsupport::write_raw_track(iso, whole));
    ASSERT_TRUE(testsupport::write_raw_track(iso, cut, 20 * 2352 + 1000));
    for (const char* bin : {"whole", "cut"}) {
        write_file(folder / (std::string(bin) + ".cue"),
                   "FILE \"" + std::string(bin) + ".bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    }
    write_file(folder / "garbage.cue", "these words are no cue sheet\nat all\n");
    struct Case {
        const char* name;
        int verdict;
        const char* reason;  // a part of the record's message; empty: none
    } const cases[] = {
        {"whole.cue", 1, ""},
        {"cut.cue", 3, "The disc image is cut short: its volume has "},
        {"garbage.cue", 3, "The cue sheet names no FILE."},
        {"cut.bin", 3, "The disc image is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZorvLauncherCDiscVerify out{};
        ASSERT_EQ(ae_disc_verify((folder / c.name).c_str(), &out), 1);
        EXPECT_EQ(out.verdict, c.verdict) << out.message;
        if (c.reason[0] == '\0') {
            EXPECT_STREQ(out.message, "");
        } else {
            EXPECT_NE(std::string(out.message).find(c.reason), std::string::npos) << out.message;
        }
    }
}

// The disc the BIOS could not start is refused with the BIOS's reason under whatever name it is
// picked by (a link to it too); a copy of it and other discs are judged as always, and an empty
// path forgets the refusal.
TEST_F(LauncherDiscCheck, TheDiscTheBiosCouldNotStartIsRefusedWithItsReason) {
    ae_disc_check_configure("", 0, 0);
    const std::string refused = disc("SLUS_000.01");
    fs::create_symlink(refused, folder / "link.iso");
    ae_disc_check_refuse_boot(refused.c_str(), "SLUS_000.01 is not a PS-X EXE");
    const std::string message = "The BIOS could not start this disc: SLUS_000.01 is not a PS-X EXE";
    struct Case {
        std::string path;
        int verdict;
    } const cases[] = {
        {refused, 3},
        {(folder / "link.iso").string(), 3},
        {(folder / "." / "SLUS_000.01.iso").string(), 3},
        {outside("SLUS_000.01"), 1},
        {disc("SLUS_000.02"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ZorvLauncherCDiscVerify out{};
        ASSERT_EQ(ae_disc_verify(c.path.c_str(), &out), 1);
        EXPECT_EQ(out.verdict, c.verdict) << out.message;
        EXPECT_STREQ(out.serial, c.path.find("000.02") != std::string::npos ? "SLUS-00002" : "SLUS-00001");
        EXPECT_EQ(std::string(out.message), c.verdict == 3 ? message : "");
        EXPECT_EQ(disc_note().find(message) != std::string::npos, c.verdict == 3) << disc_note();
    }
    ae_disc_check_refuse_boot("", "ignored");
    ZorvLauncherCDiscVerify out{};
    ASSERT_EQ(ae_disc_verify(refused.c_str(), &out), 1);
    EXPECT_EQ(out.verdict, 1) << out.message;
}

TEST_F(LauncherDiscCheck, NothingWrittenForBadArguments) {
    ZorvLauncherCDiscVerify out;
    std::memset(&out, 0xEE, sizeof out);
    EXPECT_EQ(ae_disc_verify(nullptr, &out), 0);
    EXPECT_EQ(ae_disc_verify("", &out), 0);
    EXPECT_EQ(out.verdict, static_cast<int32_t>(0xEEEEEEEE));
    EXPECT_EQ(ae_disc_verify(disc("SLUS_000.01").c_str(), nullptr), 0);
}

}  // namespace

}  // namespace launcher_disc_check_test
