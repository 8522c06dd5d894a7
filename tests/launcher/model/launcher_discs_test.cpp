// The disc roster: binding a selected image to an entry, per-entry files, sibling discs found by
// name, and what the disc check makes of the selected disc (serial verdicts, the note, the gates).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/setup/prep_job.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_discs_test {

namespace {

ZorvLauncherCDiscVerify g_answer;
int g_verify_result = 1;
int fake_disc_verify(const char*, ZorvLauncherCDiscVerify* out) {
    *out = g_answer;
    return g_verify_result;
}

void* g_netplay_slots[8];

struct Fixture {
    ZorvLauncherCDisc discs[3]{};
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    Fixture(const char* first, const char* second, const char* third = nullptr) {
        g_answer = ZorvLauncherCDiscVerify{};
        g_verify_result = 1;
        discs[0] = {1, nullptr, first};
        discs[1] = {2, nullptr, second};
        discs[2] = {3, nullptr, third};
        game.system_name = "PLAYSTATION";
        game.media_noun = "Disc";
        game.discs = discs;
        game.disc_count = third != nullptr ? 3 : 2;
    }
    LauncherModel* init(const char* hint = nullptr) {
        const ZorvLauncherCSettings settings{};  // boot disc 1
        launcher_model_init(m.get(), &settings, &game, hint);
        return m.get();
    }
};

TEST(DiscNote, AMissingImageIsNamedAsAnError) {
    testsupport::ScratchDir dir("disc_note_missing");
    const std::string present = dir.file("here.cue");
    ASSERT_TRUE(testsupport::write_text(present, "x"));
    Fixture f("/d/one.cue", "/d/two.cue");
    f.game.disc_verify = fake_disc_verify;
    g_answer.verdict = 1;
    LauncherModel* m = f.init();
    char note[1100];  // the whole path of a checkout deep in the folders
    int show = -1;
    const std::string missing = dir.file("gone.cue");
    launcher_model_set_rom(m, missing.c_str());
    EXPECT_EQ(std::string(launcher_model_disc_note(m, note, sizeof note, &show)), "Disc image not found: " + missing);
    EXPECT_EQ(show, 1);
    launcher_model_set_rom(m, present.c_str());
    EXPECT_STREQ(launcher_model_disc_note(m, note, sizeof note, &show), "");
    EXPECT_EQ(show, 0);
}

TEST(DiscRoster, AccessorsFollowTheEntries) {
    Fixture f("/d/one.cue", "/d/two.cue", "/d/sub/three.cue");
    f.discs[1].number = 0;  // position + 1
    f.discs[2].label = "Bonus";
    f.discs[2].number = 7;
    LauncherModel* m = f.init();
    EXPECT_EQ(launcher_model_disc_count(m), 3);
    EXPECT_EQ(launcher_model_disc_selected(m), 0);
    const struct {
        int i;
        int number;
        const char* label;
        const char* suggested;
    } rows[] = {{0, 1, "Disc 1", "one.cue"}, {1, 2, "Disc 2", "two.cue"}, {2, 7, "Bonus", "three.cue"},
                {3, 0, "", ""},            {-1, 0, "", ""}};
    for (const auto& r : rows) {
        EXPECT_EQ(launcher_model_disc_number(m, r.i), r.number) << r.i;
        EXPECT_STREQ(launcher_model_disc_label(m, r.i), r.label) << r.i;
        EXPECT_STREQ(launcher_model_disc_suggested_name(m, r.i), r.suggested) << r.i;
    }
    auto none = std::make_unique<LauncherModel>();
    launcher_model_init(none.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(launcher_model_disc_selected(none.get()), -1);
    EXPECT_EQ(launcher_model_disc_count(none.get()), 0);
    EXPECT_STREQ(launcher_model_disc_path(none.get(), 0), "");
}

TEST(DiscRoster, SelectedImageBindsToTheEntryItBelongsTo) {
    struct Case {
        const char* name;
        const char* first;
        const char* second;
        const char* image;
        int picked;
        const char* first_path;  // entry 0's path afterwards
    };
    const Case cases[] = {
        {"same path", "/d/a.cue", "/d/b.cue", "/d/b.cue", 1, "/d/a.cue"},
        {"backslashes are separators", "/d/a.cue", "/d/b.cue", "\\d\\b.cue", 1, "/d/a.cue"},
        {"one stem matches, any case and folder", "/d/Game1.cue", "/d/Game2.cue", "/x/GAME2.bin", 1, "/d/Game1.cue"},
        {"two stems match: unbound", "/a/game.cue", "/b/game.cue", "/c/game.bin", 0, "/c/game.bin"},
        {"no match: the current entry's file", "/d/a.cue", "/d/b.cue", "/e/other.cue", 0, "/e/other.cue"},
    };
    for (const Case& c : cases) {
        Fixture f(c.first, c.second);
        LauncherModel* m = f.init();
        launcher_model_set_rom(m, c.image);
        EXPECT_EQ(launcher_model_disc_selected(m), c.picked) << c.name;
        EXPECT_EQ(m->settings.boot_disc_number, c.picked + 1) << c.name;
        EXPECT_STREQ(launcher_model_disc_path(m, 0), c.first_path) << c.name;
        EXPECT_STREQ(launcher_model_disc_path(m, 1), c.second) << c.name;
    }
}

TEST(DiscRoster, SelectingAnEntryAndSettingItsFile) {
    Fixture f("/d/one.cue", "/d/two.cue");
    LauncherModel* m = f.init();
    EXPECT_STREQ(m->image_path, "/d/one.cue");
    launcher_model_select_disc(m, 1);
    EXPECT_STREQ(m->image_path, "/d/two.cue");
    EXPECT_EQ(m->settings.boot_disc_number, 2);
    launcher_model_select_disc(m, 2);  // outside the roster
    EXPECT_EQ(launcher_model_disc_selected(m), 1);

    launcher_model_set_disc_path(m, 0, "/mine/first.cue");  // not the boot entry: image unchanged
    EXPECT_STREQ(m->image_path, "/d/two.cue");
    EXPECT_STREQ(launcher_model_disc_path(m, 0), "/mine/first.cue");
    launcher_model_set_disc_path(m, 1, "/mine/second.cue");
    EXPECT_STREQ(m->image_path, "/mine/second.cue");
    EXPECT_EQ(launcher_model_disc_selected(m), 1);
    launcher_model_select_disc(m, 0);
    EXPECT_STREQ(m->image_path, "/mine/first.cue");
    EXPECT_EQ(m->settings.boot_disc_number, 1);
}

TEST(DiscRoster, ReadyEntriesAndTheSetupGate) {
    testsupport::ScratchDir dir("disc_roster");
    ASSERT_TRUE(testsupport::write_text(dir.file("one.cue"), "x"));
    const std::string one = dir.file("one.cue");
    const std::string two = dir.file("two.cue");
    Fixture f(one.c_str(), two.c_str());
    f.game.disc_verify = fake_disc_verify;
    g_answer.verdict = 1;
    LauncherModel* m = f.init();
    EXPECT_EQ(launcher_model_disc_ready(m, 0), 1);
    EXPECT_EQ(launcher_model_disc_ready(m, 1), 0);
    EXPECT_EQ(launcher_model_disc_ready(m, 5), 0);
    EXPECT_EQ(launcher_model_discs_ready_count(m), 1);
    EXPECT_EQ(launcher_model_can_finish_setup(m), 0);
    // The player's own file for the second disc completes the set.
    ASSERT_TRUE(testsupport::write_text(dir.file("mine.cue"), "x"));
    launcher_model_set_disc_path(m, 1, dir.file("mine.cue").c_str());
    EXPECT_EQ(launcher_model_discs_ready_count(m), 2);
    EXPECT_EQ(launcher_model_can_finish_setup(m), 1);
}

TEST(DiscRoster, SiblingDiscsAreFoundByTheirNumber) {
    struct Case {
        const char* name;
        const char* anchor;   // selected file for disc 1 (folders created)
        const char* sibling;  // file that exists for disc 2, or null
        int filled;
    };
    const Case cases[] = {
        {"spaced disc", "Game (Disc 1).cue", "Game (Disc 2).cue", 1},
        {"joined, case kept", "GAME_DISC1.cue", "GAME_DISC2.cue", 1},
        {"cd spaced", "game cd 1.bin", "game cd 2.bin", 1},
        {"every occurrence", "disc 1/disc 1.cue", "disc 2/disc 2.cue", 1},
        {"only one of two occurrences exists", "disc 1/disc 1.cue", "disc 1/disc 2.cue", 0},
        {"another digit follows", "Game Disc 11.cue", "Game Disc 21.cue", 0},
        {"no sibling on disk", "Game (Disc 1).cue", nullptr, 0},
    };
    for (const Case& c : cases) {
        testsupport::ScratchDir dir("disc_sibling");
        const std::string anchor = dir.file(c.anchor);
        std::filesystem::create_directories(std::filesystem::path(anchor).parent_path());
        ASSERT_TRUE(testsupport::write_text(anchor, "1"));
        if (c.sibling != nullptr) {
            std::filesystem::create_directories(std::filesystem::path(dir.file(c.sibling)).parent_path());
            ASSERT_TRUE(testsupport::write_text(dir.file(c.sibling), "2"));
        }
        const std::string default_one = dir.file("missing1.cue");
        const std::string default_two = dir.file("missing2.cue");
        Fixture f(default_one.c_str(), default_two.c_str());
        LauncherModel* m = f.init();
        launcher_model_set_rom(m, anchor.c_str());
        EXPECT_STREQ(launcher_model_disc_path(m, 0), anchor.c_str()) << c.name;
        EXPECT_EQ(launcher_model_autofill_sibling_discs(m), c.filled) << c.name;
        EXPECT_STREQ(launcher_model_disc_path(m, 1), c.filled == 1 ? dir.file(c.sibling).c_str() : default_two.c_str())
            << c.name;
        EXPECT_STREQ(m->image_path, anchor.c_str()) << c.name;
    }
}

TEST(DiscRoster, SiblingSearchNeedsAnOpeningAnchor) {
    Fixture f("/nowhere/Disc 1.cue", "/nowhere/Disc 2.cue");
    EXPECT_EQ(launcher_model_autofill_sibling_discs(f.init()), 0);
}

TEST(DiscCheck, NoIdentityWithoutAGameCheck) {
    Fixture f("/d/one.cue", "/d/two.cue");
    f.game.region_label = "PAL";
    LauncherModel* m = f.init();
    EXPECT_EQ(m->disc.verdict, 0);
    EXPECT_EQ(m->disc.serial_found, 0);
    EXPECT_STREQ(m->disc.serial, "");
    EXPECT_STREQ(m->disc.region, "");
    f.discs[0].default_path = "";  // no roster: nothing selected at start
    auto bare = std::make_unique<LauncherModel>();
    ZorvLauncherCGameInfo game{};
    game.system_name = "PLAYSTATION";
    launcher_model_init(bare.get(), nullptr, &game, nullptr);
    EXPECT_EQ(bare->disc.verdict, 0);
    EXPECT_EQ(bare->disc.serial_found, 0);
    EXPECT_STREQ(bare->image_file_name, "(none)");
    EXPECT_STREQ(bare->image_size_text, "--");
    launcher_model_set_rom(bare.get(), "/x/y\\Game.cue");
    EXPECT_STREQ(bare->disc.region, "");
    EXPECT_EQ(bare->disc.verdict, 0);
    EXPECT_STREQ(bare->image_file_name, "Game.cue");
}

TEST(DiscCheck, SizeTextOfTheSelectedImage) {
    testsupport::ScratchDir dir("disc_size");
    ASSERT_TRUE(testsupport::write_text(dir.file("big.bin"), std::string(1048576 + 131072, 'x')));
    ASSERT_TRUE(testsupport::write_text(dir.file("empty.bin"), ""));
    const struct {
        std::string path;
        const char* text;
    } rows[] = {{dir.file("big.bin"), "1.12 MB (9 Mbit)"}, {dir.file("empty.bin"), "--"}, {dir.file("gone.bin"), "--"}};
    for (const auto& r : rows) {
        Fixture f("/d/one.cue", "/d/two.cue");
        LauncherModel* m = f.init();
        launcher_model_set_rom(m, r.path.c_str());
        EXPECT_STREQ(m->image_size_text, r.text) << r.path;
    }
}

TEST(DiscCheck, SerialVerdictsAndTheNote) {
    struct Case {
        const char* name;
        const char* serial;
        const char* expected;
        int32_t verdict;
        int32_t serial_verdict;
        bool netplay;
        const char* message;
        int ok;
        int refused;
        const char* note;
        int show;
    };
    const Case cases[] = {
        {"this build's disc", "SLUS-01234", "", 1, 1, false, "", 1, 0, "", 0},
        {"another disc, both texts", "SLUS-09999", "SLUS-01234", 3, 2, false, "", 0, 1,
         "This disc is SLUS-09999. This build needs SLUS-01234.", 1},
        {"another disc, serial only", "SLUS-09999", "", 3, 2, false, "", 0, 1,
         "This disc is SLUS-09999. This build is made for another disc.", 1},
        {"no serial found", "", "SLUS-01234", 2, 2, false, "", 0, 0,
         "No serial was found on this disc. This build needs SLUS-01234.", 1},
        {"netplay content mismatch", "SLUS-01234", "", 2, 1, true, "Tracks differ.", 1, 0, "Tracks differ.", 0},
        {"message without netplay", "SLUS-01234", "", 2, 1, false, "Tracks differ.", 1, 0, "", 0},
        {"a volume without a serial", "", "", 1, 0, false, "", 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        Fixture f("/d/one.cue", "/d/two.cue");
        f.game.disc_verify = fake_disc_verify;
        if (c.netplay) {
            f.game.netplay_enabled = 1;
            f.game.netplay = reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(g_netplay_slots);
        }
        LauncherModel* m = f.init();
        g_answer = ZorvLauncherCDiscVerify{};
        std::snprintf(g_answer.serial, sizeof g_answer.serial, "%s", c.serial);
        std::snprintf(g_answer.expected_serials, sizeof g_answer.expected_serials, "%s", c.expected);
        std::snprintf(g_answer.message, sizeof g_answer.message, "%s", c.message);
        g_answer.serial_found = 1;  // every disc here has an ISO header
        g_answer.verdict = c.verdict;
        g_answer.serial_verdict = c.serial_verdict;
        launcher_model_set_rom(m, "/d/one.cue");
        EXPECT_EQ(launcher_model_disc_serial_ok(m), c.ok) << c.name;
        EXPECT_EQ(launcher_model_disc_serial_refused(m), c.refused) << c.name;
        char note[256];
        int show = -1;
        EXPECT_STREQ(launcher_model_disc_note(m, note, sizeof note, &show), c.note) << c.name;
        EXPECT_EQ(show, c.show) << c.name;
        launcher_model_set_rom(m, "");
        EXPECT_STREQ(launcher_model_disc_note(m, note, sizeof note, &show), "") << c.name;
        EXPECT_EQ(launcher_model_disc_serial_refused(m), 0) << c.name;
    }
}

TEST(DiscCheck, NewNoteIsRevealedOnTwoFrames) {
    Fixture f("/d/one.cue", "/d/two.cue");
    f.game.disc_verify = fake_disc_verify;
    g_answer.serial_verdict = 2;
    std::snprintf(g_answer.serial, sizeof g_answer.serial, "SLUS-09999");
    LauncherModel* m = f.init();
    EXPECT_EQ(launcher_model_disc_note_reveal(m), 1);
    EXPECT_EQ(launcher_model_disc_note_reveal(m), 1);
    EXPECT_EQ(launcher_model_disc_note_reveal(m), 0);
    std::snprintf(g_answer.serial, sizeof g_answer.serial, "SLES-00001");
    launcher_model_set_rom(m, "/d/two.cue");
    EXPECT_EQ(launcher_model_disc_note_reveal(m), 1);
    EXPECT_EQ(launcher_model_disc_note_reveal(m), 1);
    EXPECT_EQ(launcher_model_disc_note_reveal(m), 0);
    launcher_model_set_rom(m, "/d/two.cue");  // the same note again after a new selection
    EXPECT_EQ(launcher_model_disc_note_reveal(m), 1);
}

TEST(DiscCheck, RefusalBySetupLastsWhileTheSameDiscIsSelected) {
    Fixture f("/d/one.cue", "/d/two.cue");
    f.game.disc_verify = fake_disc_verify;
    g_answer.verdict = 3;
    LauncherModel* m = f.init();
    EXPECT_EQ(launcher_model_disc_refused_by_setup(m), 0);
    m->disc_refused_by_setup = true;  // as a failed preparation leaves it
    EXPECT_EQ(launcher_model_disc_refused_by_setup(m), 1);
    launcher_model_set_rom(m, "/d/one.cue");
    EXPECT_EQ(launcher_model_disc_refused_by_setup(m), 1);
    g_answer.verdict = 1;
    launcher_model_set_rom(m, "/d/one.cue");  // now accepted
    EXPECT_EQ(launcher_model_disc_refused_by_setup(m), 0);
    m->disc_refused_by_setup = true;
    g_answer.verdict = 3;
    launcher_model_set_rom(m, "/d/two.cue");  // another disc starts afresh
    EXPECT_EQ(launcher_model_disc_refused_by_setup(m), 0);
}

TEST(DiscCheck, NetplayNeedsTheVerifiedDiscWithItsTracks) {
    struct Case {
        const char* name;
        bool netplay;
        const char* image;
        int32_t verdict;
        int32_t tracks_ok;
        const char* toc;
        int ok;
    };
    const Case cases[] = {
        {"all there", true, "/d/one.cue", 1, 1, "ab12", 1},
        {"netplay off", false, "/d/one.cue", 1, 1, "ab12", 0},
        {"no image", true, "", 1, 1, "ab12", 0},
        {"warning verdict", true, "/d/one.cue", 2, 1, "ab12", 0},
        {"tracks differ", true, "/d/one.cue", 1, 0, "ab12", 0},
        {"no fingerprint", true, "/d/one.cue", 1, 1, "", 0},
    };
    for (const Case& c : cases) {
        Fixture f("/d/one.cue", "/d/two.cue");
        f.game.disc_verify = fake_disc_verify;
        f.game.netplay_enabled = c.netplay ? 1 : 0;
        f.game.netplay = reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(g_netplay_slots);
        LauncherModel* m = f.init();
        g_answer = ZorvLauncherCDiscVerify{};
        g_answer.verdict = c.verdict;
        g_answer.tracks_ok = c.tracks_ok;
        std::snprintf(g_answer.toc_fingerprint, sizeof g_answer.toc_fingerprint, "%s", c.toc);
        launcher_model_set_rom(m, c.image);
        EXPECT_EQ(launcher_model_netplay_disc_ok(m), c.ok) << c.name;
    }
}

}  // namespace

}  // namespace launcher_discs_test
