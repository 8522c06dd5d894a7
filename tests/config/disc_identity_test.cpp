// Disc content identity and the disc of a game run, on the demo disc mastered as .iso, bin/cue and
// CHD, and on a second disc mastered here with another serial.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/disc_and_bios/disc_content.h"
#include "config/disc_and_bios/disc_for_run.h"
#include "config/disc_and_bios/disc_keys.h"
#include "config/disc_and_bios/disc_roster.h"
#include "config/disc_and_bios/disc_roster_run.h"
#include "config/folders.h"
#include "config/launcher_warning.h"
#include "config/run_flags.h"
#include "devices/cdrom/iso_reader.h"
#include "platform/sdl/warning_box.h"
#include "runtime/sha256.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/guest_disc.h"
#include "support/scratch_dir.h"

namespace disc_identity_test {

namespace fs = std::filesystem;

namespace {

const std::string kDemo = PSXZORV_DEMO_DIR;

bool demo_present() { return fs::exists(kDemo + "/demo.chd") && fs::exists(kDemo + "/demo.cue"); }

std::string fingerprint_of(const std::string& path) {
    PS1::ISOReader reader;
    if (!reader.Open(path)) return "unopened";
    return PSXZorvV4::disc_toc_fingerprint(reader);
}

std::string digest(const std::string& path) {
    std::string out;
    std::string error;
    EXPECT_TRUE(PSXZorvV4::disc_content_sha256(path, out, &error)) << error;
    return out;
}

std::string file_sha256(const std::string& path) {
    uint8_t d[32];
    if (psx_sha256_file(path.c_str(), d) != 0) return {};
    std::string hex;
    char pair[3];
    for (uint8_t b : d) std::snprintf(pair, sizeof pair, "%02x", b), hex += pair;
    return hex;
}

TEST(DiscContent, OneDiscInThreeContainersSharesTheLayout) {
    if (!demo_present()) GTEST_SKIP() << "the demo disc is not built (no MIPS compiler)";
    const std::string iso = kDemo + "/demo.iso", cue = kDemo + "/demo.cue", chd = kDemo + "/demo.chd";
    EXPECT_EQ(fingerprint_of(iso), fingerprint_of(cue));
    EXPECT_EQ(fingerprint_of(cue), fingerprint_of(chd));
    EXPECT_EQ(digest(cue), file_sha256(kDemo + "/demo.bin")) << "a cue sheet hashes the file of its data track";
    EXPECT_EQ(digest(iso), file_sha256(iso));
    EXPECT_NE(digest(iso), digest(cue)) << "cooked sectors against raw ones";
    EXPECT_EQ(digest(cue), digest(chd)) << "one raw data track: the decoded sectors are the bin's bytes";

    // A .CHD in capitals is hashed by sectors too.
    testsupport::ScratchDir dir("disc_content");
    fs::copy_file(chd, dir.path() / "DEMO.CHD");
    EXPECT_EQ(digest((dir.path() / "DEMO.CHD").string()), digest(chd));
}

TEST(DiscContent, AudioInItsOwnFileIsHashedOnlyByTheChd) {
    if (!demo_present()) GTEST_SKIP() << "the demo disc is not built (no MIPS compiler)";
    testsupport::ScratchDir dir("disc_audio");
    const std::string cue = dir.file("set.cue"), chd = dir.file("set.chd");
    testsupport::ChildResult r = testsupport::run_child(
        {PSXZORV_TOOLS_DIR "/discmaster", "--audio-sectors", "300", "--audio-file", kDemo + "/demo.iso", cue}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    r = testsupport::run_child({"chdman", "createcd", "-f", "-i", cue, "-o", chd}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(fingerprint_of(cue), fingerprint_of(chd));
    EXPECT_NE(fingerprint_of(cue), fingerprint_of(kDemo + "/demo.cue"));
    EXPECT_EQ(digest(cue), file_sha256(dir.file("set (Track 1).bin"))) << "only the data track's file";
    EXPECT_NE(digest(cue), digest(chd));
}

TEST(DiscContent, TocTextOfAReaderWithoutTracks) {
    PS1::ISOReader closed;
    uint8_t d[32];
    const std::string text = "psxzorv-toc-v1\ntracks=1\nleadout=0\nt=1,a=0,start=0,pregap=0\n";
    psx_sha256_compute(text.data(), text.size(), d);
    std::string hex;
    char pair[3];
    for (uint8_t b : d) std::snprintf(pair, sizeof pair, "%02x", b), hex += pair;
    EXPECT_EQ(PSXZorvV4::disc_toc_fingerprint(closed), hex);
}

TEST(DiscContent, RequiredListsAndTheirMessages) {
    testsupport::ScratchDir dir("disc_required");
    std::string digest_text = "x";
    std::string error;
    EXPECT_FALSE(PSXZorvV4::disc_content_sha256("", digest_text, &error)) << "nothing hashed is not a digest";
    EXPECT_TRUE(digest_text.empty());
    EXPECT_FALSE(error.empty());

    error.clear();
    EXPECT_TRUE(PSXZorvV4::required_disc_content_matches(dir.file("absent.iso"), {}, &error, {}))
        << "with both lists empty the image is not even opened";
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(PSXZorvV4::required_original_disc_matches(dir.file("absent.iso"), &error));

    const std::vector<std::string> some = {std::string(64, 'a')};
    EXPECT_FALSE(PSXZorvV4::required_disc_content_matches(dir.file("absent.iso"), some, &error, {}));
    EXPECT_EQ(error, "Cannot verify the required original disc. cannot fingerprint image: " + dir.file("absent.iso"));
    EXPECT_FALSE(PSXZorvV4::required_disc_content_matches(dir.file("absent.iso"), {}, &error, some));
    EXPECT_EQ(error, "Cannot verify the required original disc layout. Select the original supported disc image.");
    if (!demo_present()) return;
    const std::string iso = kDemo + "/demo.iso";
    EXPECT_FALSE(PSXZorvV4::required_disc_content_matches(iso, some, &error, {}));
    EXPECT_EQ(error, "Unsupported disc image. Use the verified original disc; apply changes through Mods. Disc SHA-256: " +
                         file_sha256(iso));
    EXPECT_FALSE(PSXZorvV4::required_disc_content_matches(iso, {}, &error, some));
    EXPECT_EQ(error, "Unsupported disc layout. Use the original disc and track layout; apply changes through Mods.");
    EXPECT_TRUE(PSXZorvV4::required_disc_content_matches(iso, {file_sha256(iso)}, nullptr, {fingerprint_of(iso)}));
}

TEST(DiscRoster, PositionsSerialsAndSentences) {
    const std::vector<std::string> roster = {"/games/set/Disc 1.cue", "/games/set/Disc 2.cue"};
    EXPECT_EQ(PSXZorvV4::disc_roster_index(roster, "/games/set/./Disc 2.bin"), 1);
    EXPECT_EQ(PSXZorvV4::disc_roster_index(roster, "/elsewhere/DISC 2.chd"), 1);
    EXPECT_EQ(PSXZorvV4::disc_roster_index({"/a/Disc 2.cue", "/b/Disc 2.cue"}, "/c/Disc 2.cue"), -1);
    EXPECT_EQ(PSXZorvV4::disc_roster_index(roster, ""), -1);
    EXPECT_EQ(PSXZorvV4::disc_roster_index({}, "/x.cue"), -1);

    struct Key {
        const char* in;
        const char* out;
    } keys[] = {{"SLUS-09731", "SLUS-09731"}, {"slus_097.31", "SLUS-09731"}, {"SLUS09731", "SLUS-09731"},
                {"ABCDE12345", "ABCD-12345"}, {"AB-12", "AB-12"}, {"xy", "XY"}, {"SLUS-0973", "SLUS-0973"},
                {"SCES1234567", "SCES-12345"}};
    for (const Key& k : keys) EXPECT_EQ(PSXZorvV4::disc_roster_serial_key(k.in), k.out) << k.in;

    const std::vector<std::string> serials = {"SLUS-09731", "SLUS-09732"};
    EXPECT_EQ(PSXZorvV4::disc_roster_judge_serial(serials, 2, "slus_097.32"), 1);
    EXPECT_EQ(PSXZorvV4::disc_roster_judge_serial(serials, 2, "SLES-09846"), 2);
    EXPECT_EQ(PSXZorvV4::disc_roster_judge_serial(serials, 2, ""), 2);
    EXPECT_EQ(PSXZorvV4::disc_roster_judge_serial(serials, 3, "SLUS-09731"), 0);
    EXPECT_EQ(PSXZorvV4::disc_roster_judge_serial({"SLUS-09731", ""}, 2, "SLUS-09731"), 0);

    EXPECT_EQ(PSXZorvV4::disc_roster_expected_serial(roster, serials, {1}, roster[1], "BUILD"), "BUILD");
    EXPECT_EQ(PSXZorvV4::disc_roster_expected_serial(roster, serials, {1}, roster[0], "BUILD"), "SLUS-09731");
    EXPECT_EQ(PSXZorvV4::disc_roster_expected_serial(roster, serials, {1}, "/other/x.cue", "BUILD"), "");
    EXPECT_EQ(PSXZorvV4::disc_roster_expected_serial(roster, {}, {1}, roster[0], "BUILD"), "BUILD");

    EXPECT_EQ(PSXZorvV4::disc_roster_wrong_disc_sentence("SLES-09846", PSXZorvV4::disc_roster_serial_list({"slus_097.31", "SLUS-09732"})),
              "This disc is SLES-09846. This build needs SLUS-09731, SLUS-09732.");
    EXPECT_EQ(PSXZorvV4::disc_roster_wrong_disc_sentence("SLES-09846", ""), "This disc is SLES-09846. This build is made for another disc.");
    EXPECT_EQ(PSXZorvV4::disc_roster_wrong_disc_sentence("", "X"), "No serial was found on this disc. This build needs X.");
    EXPECT_EQ(PSXZorvV4::disc_roster_wrong_disc_sentence("", ""), "");

    struct Region {
        const char* serial;
        const char* label;
    } regions[] = {{"slus_097.31", "(USA)"}, {"LSP-12345", "(USA)"}, {"SLES-09846", "(Europe)"},
                   {"SLPM-12345", "(Japan)"}, {"PAPX-12345", ""}, {"SL", ""}};
    for (const Region& r : regions) EXPECT_EQ(region_label_from_serial(r.serial), r.label) << r.serial;
}

class DiscForRun : public ::testing::Test {
protected:
    void SetUp() override {
        disc_keys_install_identify_services();
        set_front_end_disc_roster({});
        set_session_disc_source(nullptr);
        psx_set_data_dir({});
        psx_frontend_set_headless(1);
        fs::create_directories(dir.path() / "game");
    }
    void TearDown() override {
        set_front_end_disc_roster({});
        set_session_disc_source(nullptr);
        psx_frontend_set_headless(0);
    }
    // An ISO whose SYSTEM.CNF boots `serial`.
    std::string master(const std::string& name, const std::string& serial) {
        const fs::path tree = dir.path() / (name + ".tree");
        fs::create_directories(tree);
        testsupport::write_text(tree / "SYSTEM.CNF", "BOOT = cdrom:\\" + serial + ";1\r\nTCB = 4\r\n");
        testsupport::write_text(tree / serial, std::string(4096, 'x'));
        const std::string iso = dir.file(name);
        EXPECT_TRUE(testsupport::master_iso(tree, iso, "SECOND", "PLAYSTATION"));
        return iso;
    }
    std::string resolve(const std::string& configured, const char* disc_text, const std::string& serial) {
        testing::internal::CaptureStderr();
        const fs::path result = resolve_disc_for_runtime(configured, disc_text, serial, program.c_str());
        err = testing::internal::GetCapturedStderr();
        return result.string();
    }
    testsupport::ScratchDir dir{"disc_for_run"};
    std::string program = (dir.path() / "game/psxzorv").string();
    std::string err;
};

TEST_F(DiscForRun, AnotherSerialIsRefusedWithTheRosterSentence) {
    const std::string second = master("second.iso", "SLES_123.45");
    EXPECT_EQ(resolve("", second.c_str(), "SLUS-09731"), "");
    EXPECT_EQ(launcher_warning_title(), "Disc verification failed");
    EXPECT_EQ(disc_verification_message(), "This disc is SLES-12345. This build needs SLUS-09731.");
    EXPECT_EQ(resolve("", second.c_str(), "sles_123.45"), second);
    EXPECT_TRUE(disc_verification_message().empty());

    // No expected serial and a roster of serials: an image outside the roster that matches none is refused.
    set_front_end_disc_roster({{dir.file("d1.cue"), dir.file("d2.cue")}, {"SLUS-09731", "SLUS-09732"}, {}});
    const DiscImageCheck outside = validate_disc_image(second, "");
    EXPECT_FALSE(outside.serial_ok);
    EXPECT_EQ(outside.wrong_disc_sentence, "This disc is SLES-12345. This build needs SLUS-09731, SLUS-09732.");
    // An image that is itself a roster disc is never judged that way.
    set_front_end_disc_roster({{second, dir.file("d2.cue")}, {"", "SLUS-09732"}, {}});
    EXPECT_TRUE(validate_disc_image(second, "").serial_ok);
}

std::vector<std::string> g_warning_boxes;
void record_warning_box(const char* title, const char*) { g_warning_boxes.emplace_back(title); }

TEST_F(DiscForRun, WrongDiscShowsItsBoxOnlyWhenTheLauncherIsInUse) {
    const std::string second = master("second.iso", "SLES_123.45");
    struct Case {
        int headless, hidden, launcher;
        bool box;
    };
    for (const Case c : {Case{1, 0, 0, false}, Case{0, 0, 0, false}, Case{0, 1, 0, false}, Case{0, 0, 1, true},
                         Case{0, 1, 1, true}}) {
        psx_frontend_set_headless(c.headless);
        psx_frontend_set_hidden_window(c.hidden);
        psx_frontend_set_launcher_shown(c.launcher);
        g_warning_boxes.clear();
        set_warning_box_presenter(record_warning_box);
        const unsigned generation = launcher_warning_generation();
        EXPECT_EQ(resolve("", second.c_str(), "SLUS-09731"), "");
        SCOPED_TRACE(testing::Message() << "headless " << c.headless << " hidden " << c.hidden << " launcher "
                                        << c.launcher);
        EXPECT_EQ(g_warning_boxes, c.box ? std::vector<std::string>{"Disc verification failed"} : std::vector<std::string>{});
        EXPECT_EQ(launcher_warning_generation(), generation + 1) << "counted in every case";
        EXPECT_NE(err.find("Disc verification failed: This disc is SLES-12345. This build needs SLUS-09731.\n"),
                  std::string::npos);
    }
    psx_frontend_set_hidden_window(0);
    psx_frontend_set_launcher_shown(0);
}

// The demo disc boots a serial-named program, as a real disc does (replays, disc digests and
// savestate folders key on that serial), and the serial is its own, never the title's.
TEST_F(DiscForRun, DemoDiscNamesItsSerialAndTheExpectedOne) {
    if (!demo_present()) GTEST_SKIP() << "the demo disc is not built";
    const DiscImageCheck check = validate_disc_image(kDemo + "/demo.cue", "slus-09731");
    EXPECT_TRUE(check.opened && check.has_iso9660);
    EXPECT_FALSE(check.serial_ok);
    EXPECT_EQ(check.message, "The disc header is readable, but it does not contain the expected game ID SLUS-09731 in the early disc metadata.");
    EXPECT_EQ(check.wrong_disc_sentence, "This disc is SLUS-99999. This build needs SLUS-09731.");
}

TEST_F(DiscForRun, SearchOrder) {
    const std::string good = master("good.iso", "SLUS_097.31");
    testsupport::write_text(dir.path() / "game/disc.cfg", good + "\r\n");
    // A --disc that names a missing image ends the search even when disc.cfg names a good one.
    EXPECT_EQ(resolve("", dir.file("missing.iso").c_str(), "SLUS-09731"), "");
    EXPECT_EQ(launcher_warning_title(), "Disc Image Not Found");
    EXPECT_NE(launcher_warning_text().find("\n\nSelected path:\n" + dir.file("missing.iso")), std::string::npos);
    // An image that is there but malformed is not reported as missing: the text says what is wrong.
    testsupport::write_text(dir.file("broken.chd"), std::string(5000, '3'));
    EXPECT_EQ(resolve("", dir.file("broken.chd").c_str(), "SLUS-09731"), "");
    EXPECT_EQ(launcher_warning_title(), "Disc Image Unreadable");
    EXPECT_EQ(launcher_warning_text(), "The file is not a CHD image that can be read (invalid file).\n\nSelected path:\n" +
                                           dir.file("broken.chd"));
    // A configured image that fails goes on to disc.cfg.
    EXPECT_EQ(resolve(dir.file("missing.iso"), nullptr, "SLUS-09731"), good);
    // A configured relative path found in a folder above the program.
    fs::create_directories(dir.path() / "discs");
    fs::copy_file(good, dir.path() / "discs/up.iso");
    EXPECT_EQ(resolve("discs/up.iso", nullptr, "SLUS-09731"), (dir.path() / "discs/up.iso").string());
    // A remembered disc of the set that this program does not run is skipped: the prompt line follows.
    set_front_end_disc_roster({{dir.file("other.cue"), good}, {"SLUS-00001", "SLUS-09731"}, {1}});
    EXPECT_EQ(resolve("", nullptr, "SLUS-09731"), "");
    EXPECT_NE(err.find("psxzorv: headless — cannot prompt for 'Select PSXZorv disc image (.cue / .bin / .img / .iso / .car / .chd)'"),
              std::string::npos)
        << err;
}

TEST_F(DiscForRun, ImageWithoutAVolumeIsWarnedAboutAndStillRun) {
    const std::string audio = dir.file("audio.bin");
    testsupport::write_text(audio, std::string(2352 * 40, '\0'));
    testsupport::write_text(dir.file("audio.cue"), "FILE audio.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    const unsigned before = launcher_warning_generation();
    EXPECT_TRUE(validate_disc_for_launch(dir.file("audio.cue"), ""));
    EXPECT_EQ(launcher_warning_generation(), before + 1);
    EXPECT_EQ(launcher_warning_title(), "Disc Image Warning");
}

TEST_F(DiscForRun, AFolderIsRefusedWithTheOneMessageThatItIsAFolder) {
    fs::create_directories(dir.path() / "game");
    const unsigned before = launcher_warning_generation();
    EXPECT_FALSE(validate_disc_for_launch(dir.path() / "game", ""));
    EXPECT_EQ(launcher_warning_generation(), before + 1);
    EXPECT_EQ(launcher_warning_title(), "Not a Disc Image");
    EXPECT_EQ(launcher_warning_text(),
              "This is a folder, not a disc image: choose the .cue, .bin, .iso, .img, .car or .chd file in it.\n\n"
              "Selected path:\n" + (dir.path() / "game").string());
}

TEST_F(DiscForRun, ACueNamingAMissingFileIsOneMessageNamingIt) {
    testsupport::write_text(dir.file("game.cue"), "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    const unsigned before = launcher_warning_generation();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(validate_disc_for_launch(dir.file("game.cue"), ""));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(launcher_warning_generation(), before + 1);
    EXPECT_EQ(launcher_warning_title(), "Disc Image Unreadable");
    EXPECT_EQ(launcher_warning_text(),
              "The image file " + dir.file("gone.bin") + " cannot be opened.\n\nSelected path:\n" + dir.file("game.cue"));
}

// An image cut short runs with a warning that says how much of its data track is there.
TEST_F(DiscForRun, AnImageShorterThanItsVolumeIsWarnedAboutAndStillRun) {
    const fs::path tree = dir.path() / "long.tree";
    fs::create_directories(tree);
    testsupport::write_text(tree / "SYSTEM.CNF", "BOOT = cdrom:\\SLUS_097.31;1\r\nTCB = 4\r\n");
    testsupport::write_text(tree / "SLUS_097.31", std::string(200 * 2048, 'x'));
    const std::string whole = dir.file("long.iso");
    ASSERT_TRUE(testsupport::master_iso(tree, whole, "LONG", "PLAYSTATION"));
    PS1::ISOReader reader;
    ASSERT_TRUE(reader.Open(whole));
    const uint32_t volume = reader.GetVolumeSectorCount();
    ASSERT_GT(volume, 200u);
    reader.Close();
    const std::string cut = dir.file("cut.iso");
    fs::copy_file(whole, cut);
    fs::resize_file(cut, 40 * 2048);

    testing::internal::CaptureStderr();
    unsigned before = launcher_warning_generation();
    EXPECT_TRUE(validate_disc_for_launch(whole, ""));
    EXPECT_EQ(launcher_warning_generation(), before) << "a whole image is not warned about";
    before = launcher_warning_generation();
    EXPECT_TRUE(validate_disc_for_launch(cut, ""));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(launcher_warning_generation(), before + 1);
    EXPECT_EQ(launcher_warning_title(), "Disc Image Warning");
    EXPECT_EQ(launcher_warning_text(), "The disc image is shorter than its track list says: cut.iso holds 40 of the " +
                                           std::to_string(volume) +
                                           " sectors of its data track. The game may stop where the image ends.");
    EXPECT_NE(err.find("shorter than its track list says"), std::string::npos) << err;
}

std::string derived_disc() { return "/cache/derived.cue"; }

TEST_F(DiscForRun, SessionDiscIsTheDerivedDiscWhenModsNameOne) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(session_disc_path("/stock.cue"), fs::path("/stock.cue"));
    set_session_disc_source(derived_disc);
    EXPECT_EQ(session_disc_path("/stock.cue"), fs::path("/cache/derived.cue"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "psxzorv: stock disc remains /stock.cue; mounting private mod cache /cache/derived.cue\n");
}

}  // namespace

}  // namespace disc_identity_test
