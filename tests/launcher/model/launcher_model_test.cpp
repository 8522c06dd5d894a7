// The launcher model: initialisation from the records, settings validation, the PLAY hand-shake,
// BIOS choice and status, and memory-card slots across launches.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/setup/prep_job.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace launcher_model_test {

namespace {

std::unique_ptr<LauncherModel> make_model() { return std::make_unique<LauncherModel>(); }

TEST(LauncherModelInit, NullRecordsGiveAUsableModel) {
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_STREQ(m->title, "Unknown Game");
    EXPECT_EQ(m->player_count, 2);
    EXPECT_STREQ(m->image_path, "");
    EXPECT_EQ(m->boot_disc_index, -1);
    EXPECT_TRUE(m->bios_ready);
    EXPECT_FALSE(m->setup_open);
    EXPECT_EQ(m->progress, -1.0f);
}

TEST(LauncherModelInit, PlayerCountIsKeptWithinOneToEight) {
    const int32_t cases[][2] = {{0, 2}, {9, 8}, {1, 1}, {-3, 1}, {4, 4}};
    for (const auto& c : cases) {
        ZorvLauncherCGameInfo game{};
        game.player_count = c[0];
        auto m = make_model();
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        EXPECT_EQ(m->player_count, c[1]) << c[0];
    }
}

TEST(LauncherModelInit, RosterCountsLeadingEntriesWithAPath) {
    ZorvLauncherCDisc discs[10];
    for (int i = 0; i < 10; ++i) discs[i] = ZorvLauncherCDisc{i + 1, nullptr, "d.cue"};
    struct Case {
        const char* name;
        int32_t count;
        int hole;  // entry index given an empty path, -1 none
        int32_t expected;
    };
    const Case cases[] = {{"first empty", 3, 0, 0}, {"nine entries", 9, -1, 8}, {"third empty", 3, 2, 2},
                          {"count zero", 0, -1, 0}};
    for (const Case& c : cases) {
        ZorvLauncherCDisc copy[10];
        std::memcpy(copy, discs, sizeof copy);
        if (c.hole >= 0) copy[c.hole].default_path = "";
        ZorvLauncherCGameInfo game{};
        game.discs = copy;
        game.disc_count = c.count;
        auto m = make_model();
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        EXPECT_EQ(m->roster_count, c.expected) << c.name;
    }
}

TEST(LauncherModelInit, BootDiscNumberPicksTheRosterEntry) {
    const ZorvLauncherCDisc discs[] = {{1, nullptr, "one.cue"}, {2, nullptr, "two.cue"}};
    ZorvLauncherCGameInfo game{};
    game.discs = discs;
    game.disc_count = 2;
    const int32_t cases[][2] = {{3, 1}, {2, 1}, {1, 0}, {0, 0}, {-4, 0}};
    for (const auto& c : cases) {
        ZorvLauncherCSettings settings{};
        settings.boot_disc_number = c[0];
        auto m = make_model();
        launcher_model_init(m.get(), &settings, &game, nullptr);
        EXPECT_EQ(m->boot_disc_index, c[1]) << c[0];
        EXPECT_STREQ(m->image_path, c[1] == 1 ? "two.cue" : "one.cue");
    }
}

TEST(LauncherModelInit, SettingsAreValidatedAsTheModelTakesThemOver) {
    ZorvLauncherCGameInfo game{};
    game.fastforward_min = 10;
    game.fastforward_max = 50;
    struct Case {
        const char* name;
        void (*set)(ZorvLauncherCSettings&);
        bool (*check)(const ZorvLauncherCSettings&);
    };
    const Case cases[] = {
        {"rewind interval 30 reads as 15", [](ZorvLauncherCSettings& s) { s.rewind_interval = 30; },
         [](const ZorvLauncherCSettings& s) { return s.rewind_interval == 15; }},
        {"rewind interval 8 kept", [](ZorvLauncherCSettings& s) { s.rewind_interval = 8; },
         [](const ZorvLauncherCSettings& s) { return s.rewind_interval == 8; }},
        {"rewind depth 75 reads as 50", [](ZorvLauncherCSettings& s) { s.rewind_depth = 75; },
         [](const ZorvLauncherCSettings& s) { return s.rewind_depth == 50; }},
        {"card -1 off, 0 and 5 on",
         [](ZorvLauncherCSettings& s) {
             s.memcard_enabled[0] = -1;
             s.memcard_enabled[1] = 5;
         },
         [](const ZorvLauncherCSettings& s) { return s.memcard_enabled[0] < 0 && s.memcard_enabled[1] > 0; }},
        {"card 0 on", [](ZorvLauncherCSettings& s) { s.memcard_enabled[0] = 0; },
         [](const ZorvLauncherCSettings& s) { return s.memcard_enabled[0] > 0; }},
        {"scanline strength 0 reads as 50", [](ZorvLauncherCSettings& s) { s.scanline_strength = 0; },
         [](const ZorvLauncherCSettings& s) { return s.scanline_strength == 50; }},
        {"scanline strength 150 reads as 50", [](ZorvLauncherCSettings& s) { s.scanline_strength = 150; },
         [](const ZorvLauncherCSettings& s) { return s.scanline_strength == 50; }},
        {"scanline strength 40 kept", [](ZorvLauncherCSettings& s) { s.scanline_strength = 40; },
         [](const ZorvLauncherCSettings& s) { return s.scanline_strength == 40; }},
        {"patching without a patch file is off", [](ZorvLauncherCSettings& s) { s.rom_patch_enabled = 1; },
         [](const ZorvLauncherCSettings& s) { return s.rom_patch_enabled == 0; }},
        {"replay recording not offered", [](ZorvLauncherCSettings& s) { s.record_replay = 1; },
         [](const ZorvLauncherCSettings& s) { return s.record_replay == 0; }},
        {"session block cleared", [](ZorvLauncherCSettings& s) { s.netplay_session.active = 1; },
         [](const ZorvLauncherCSettings& s) { return s.netplay_session.active == 0; }},
        {"fast-forward 0 reads as the minimum", [](ZorvLauncherCSettings& s) { s.fastforward_speed = 0; },
         [](const ZorvLauncherCSettings& s) { return s.fastforward_speed == 10; }},
        {"fast-forward above the maximum", [](ZorvLauncherCSettings& s) { s.fastforward_speed = 99; },
         [](const ZorvLauncherCSettings& s) { return s.fastforward_speed == 50; }},
        {"netplay option without netplay", [](ZorvLauncherCSettings& s) { s.netplay_option = 3; },
         [](const ZorvLauncherCSettings& s) { return s.netplay_option == 0; }},
    };
    for (const Case& c : cases) {
        ZorvLauncherCSettings settings{};
        settings.rewind_depth = 100;
        settings.rewind_interval = 4;
        settings.scanline_strength = 20;
        c.set(settings);
        auto m = make_model();
        launcher_model_init(m.get(), &settings, &game, nullptr);
        EXPECT_TRUE(c.check(m->settings)) << c.name;
    }
}

// A card the player switches off stays off when the committed record comes back next launch.
TEST(LauncherModelCards, DisabledCardStaysDisabledAtTheNextLaunch) {
    ZorvLauncherCSettings settings{};
    settings.memcard_enabled[0] = 1;
    settings.memcard_enabled[1] = 1;
    auto m = make_model();
    launcher_model_init(m.get(), &settings, nullptr, nullptr);
    launcher_model_toggle_memcard(m.get(), 0);
    EXPECT_EQ(launcher_model_memcard_enabled(m.get(), 0), 0);
    launcher_model_commit(m.get(), &settings);
    auto next = make_model();
    launcher_model_init(next.get(), &settings, nullptr, nullptr);
    EXPECT_EQ(launcher_model_memcard_enabled(next.get(), 0), 0);
    EXPECT_EQ(launcher_model_memcard_enabled(next.get(), 1), 1);
    launcher_model_toggle_memcard(next.get(), 0);
    EXPECT_EQ(launcher_model_memcard_enabled(next.get(), 0), 1);
    launcher_model_toggle_memcard(next.get(), 2);  // ignored
    launcher_model_toggle_memcard(nullptr, 0);
}

int fake_card(const char*, ZorvLauncherCMemcard* out) {
    out->valid = 1;
    out->used[0] = 1;
    out->used[14] = 9;
    return 1;
}

TEST(LauncherModelCards, UsedBlocksArePackedBlockOneFirst) {
    ZorvLauncherCGameInfo game{};
    game.memcard_inspect = fake_card;
    ZorvLauncherCSettings settings{};
    std::strcpy(settings.memcard_path[1], "card2.mcd");
    auto m = make_model();
    launcher_model_init(m.get(), &settings, &game, nullptr);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 1), 0x4001);
    EXPECT_TRUE(m->card_valid[1]);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m.get(), 0), 0);  // no path: not inspected
    EXPECT_FALSE(m->card_inspected[0]);
}

TEST(LauncherModelLaunch, DueAfterOneAnnouncedFrame) {
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(launcher_model_launch_due(m.get()), 0);
    launcher_model_launch_request(m.get());
    EXPECT_EQ(launcher_model_launch_announced(m.get()), 1);
    EXPECT_EQ(launcher_model_launch_due(m.get()), 0);
    EXPECT_EQ(launcher_model_launch_due(m.get()), 1);
    EXPECT_EQ(launcher_model_launch_due(m.get()), 0);

    auto pending = make_model();
    launcher_model_init(pending.get(), nullptr, nullptr, nullptr);
    launcher_model_launch_request(pending.get());
    pending->exit_request = 2;
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(launcher_model_launch_due(pending.get()), 0);
    launcher_model_launch_finish(pending.get(), 0);
    EXPECT_EQ(launcher_model_launch_announced(pending.get()), 0);
}

// What the fake BIOS check answers for each path.
struct BiosAnswer {
    int result = 1;
    int accepted = 0;
    int needs_regen = 0;
    int open = 0;
    const char* message = "";
};
BiosAnswer g_open_answer;
BiosAnswer g_file_answer;

int fake_bios(const char* path, ZorvLauncherCBiosVerify* out) {
    const BiosAnswer& a = path[0] == '\0' ? g_open_answer : g_file_answer;
    out->accepted = a.accepted;
    out->needs_regen = a.needs_regen;
    out->open_bios = a.open;
    std::strcpy(out->message, a.message);
    return a.result;
}

class LauncherModelBios : public ::testing::Test {
protected:
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = make_model();
    void SetUp() override {
        g_open_answer = BiosAnswer{1, 0, 0, 1, ""};
        g_file_answer = BiosAnswer{};
        game.bios_required = 1;
        game.bios_verify = fake_bios;
        game.setup_persisted_by_product = 1;  // no sidecar files
        launcher_model_init(m.get(), nullptr, &game, nullptr);
    }
};

TEST_F(LauncherModelBios, ChoosingAFileFollowsTheCheck) {
    struct Case {
        const char* name;
        BiosAnswer answer;
        bool adopted;
        bool confirm;
        bool rejected;
        const char* status;
    };
    const Case cases[] = {
        {"accepted", {1, 1, 0, 0, "SCPH-1001"}, true, false, false, "SCPH-1001"},
        {"needs preparing", {1, 1, 1, 0, ""}, false, true, false,
         "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS)."},
        {"not a BIOS", {1, 0, 0, 0, ""}, false, false, true, "That file is not a usable BIOS."},
        // A check that cannot judge the file offers preparing it, with the failure as its status.
        {"check failed", {0, 0, 1, 0, "left over"}, false, true, false, "BIOS verification failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        g_file_answer = c.answer;
        launcher_model_request_bios_path(m.get(), "/no/such/scph1001.bin");
        EXPECT_EQ(std::string(m->settings.bios_path) == "/no/such/scph1001.bin", c.adopted);
        EXPECT_EQ(m->bios_confirm_pending, c.confirm);
        EXPECT_EQ(m->bios_rejected, c.rejected);
        EXPECT_STREQ(m->bios_status_text, c.status);
        EXPECT_EQ(std::string(m->bios_pending_path).empty(), !c.confirm);
    }
}

TEST_F(LauncherModelBios, SetPathAdoptsWithoutACheckAndDropsThePendingChange) {
    g_file_answer = BiosAnswer{1, 1, 1, 0, ""};
    launcher_model_request_bios_path(m.get(), "/no/such/new.bin");
    ASSERT_TRUE(m->bios_confirm_pending);
    m->bios_uncommitted = true;
    std::strcpy(m->bios_previous_path, "/old.bin");
    g_file_answer = BiosAnswer{1, 0, 0, 0, ""};  // the check would refuse it
    launcher_model_set_bios_path(m.get(), "/no/such/other.bin");
    EXPECT_STREQ(m->settings.bios_path, "/no/such/other.bin");
    EXPECT_FALSE(m->bios_confirm_pending);
    EXPECT_FALSE(m->bios_uncommitted);
    EXPECT_STREQ(m->bios_pending_path, "");
    EXPECT_STREQ(m->bios_previous_path, "");
    EXPECT_FALSE(m->bios_ready);
    launcher_model_set_bios_path(m.get(), nullptr);
    EXPECT_STREQ(m->settings.bios_path, "");
    EXPECT_TRUE(m->bios_is_open);
}

TEST_F(LauncherModelBios, CancellingTheConfirmationKeepsTheBios) {
    for (const bool step_requested : {false, true}) {
        SCOPED_TRACE(step_requested);
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        g_file_answer = BiosAnswer{1, 1, 1, 0, ""};
        launcher_model_request_bios_path(m.get(), "/no/such/new.bin");
        ASSERT_TRUE(m->bios_confirm_pending);
        m->bios_step_requested = step_requested;
        m->setup_open = false;
        launcher_model_bios_confirm_cancel(m.get());
        EXPECT_FALSE(m->bios_confirm_pending);
        EXPECT_STREQ(m->bios_pending_path, "");
        EXPECT_STREQ(m->settings.bios_path, "");
        EXPECT_STREQ(m->bios_status_text, "Using OpenBIOS.");
        EXPECT_FALSE(m->bios_step_requested);
        EXPECT_EQ(m->setup_open, step_requested);
    }
}

TEST_F(LauncherModelBios, OpenBiosAndStatusTexts) {
    EXPECT_TRUE(m->bios_ready);
    EXPECT_TRUE(m->bios_is_open);
    EXPECT_STREQ(m->bios_status_text, "Using OpenBIOS.");
    g_open_answer.result = 0;
    launcher_model_refresh_bios_status(m.get());
    EXPECT_FALSE(m->bios_ready);
    EXPECT_STREQ(m->bios_status_text, "BIOS verification failed.");

    ZorvLauncherCGameInfo unchecked{};
    unchecked.bios_required = 1;
    ZorvLauncherCSettings settings{};
    std::strcpy(settings.bios_path, "/no/such/bios.bin");
    launcher_model_init(m.get(), &settings, &unchecked, nullptr);
    EXPECT_FALSE(m->bios_ready);
    EXPECT_STREQ(m->bios_status_text, "BIOS file not found.");
}

TEST(LauncherModelReveal, NewErrorShowsOnTwoFrames) {
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, nullptr, nullptr);
    EXPECT_EQ(launcher_model_setup_error_reveal(m.get()), 0);
    copy_str(m->job_error, sizeof m->job_error, "Rebuild failed.");
    EXPECT_EQ(launcher_model_setup_error_reveal(m.get()), 1);
    EXPECT_EQ(launcher_model_setup_error_reveal(m.get()), 1);
    EXPECT_EQ(launcher_model_setup_error_reveal(m.get()), 0);
    copy_str(m->job_error, sizeof m->job_error, "Disc prepare failed.");
    EXPECT_EQ(launcher_model_setup_error_reveal(m.get()), 1);
}

TEST(LauncherModelCopy, BoundedAndTerminated) {
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_STREQ(copy_str(buffer, sizeof buffer, "abcdef"), "abc");
    EXPECT_STREQ(copy_str(buffer, sizeof buffer, nullptr), "");
    EXPECT_EQ(copy_str(nullptr, 4, "a"), nullptr);
}

TEST(LauncherModelCards, ACardNobodyReadShowsNoUsedBlocks) {
    ZorvLauncherCGameInfo psx{};
    psx.system_name = "PLAYSTATION";
    auto unread = make_model();
    launcher_model_init(unread.get(), nullptr, &psx, nullptr);
    EXPECT_EQ(launcher_model_memcard_blocks_used(unread.get(), 0), 0);
    EXPECT_EQ(launcher_model_memcard_blocks_used(unread.get(), 1), 0);

    psx.memcard_inspect = [](const char*, ZorvLauncherCMemcard*) { return 0; };
    auto unreadable = make_model();
    launcher_model_init(unreadable.get(), nullptr, &psx, nullptr);
    launcher_model_set_memcard_path(unreadable.get(), 0, "/nowhere/card.mcd");
    EXPECT_STREQ(unreadable->settings.memcard_path[0], "/nowhere/card.mcd");
    EXPECT_EQ(launcher_model_memcard_blocks_used(unreadable.get(), 0), 0);
}

// Without a check for the disc nothing about it is shown as verified.
TEST(LauncherModelDisc, WithoutACheckTheDiscStaysUnchecked) {
    testsupport::ScratchDir dir("unchecked-disc");
    const std::string cue = dir.file("random.cue");
    ASSERT_TRUE(testsupport::write_text(cue, "random words\n"));
    ZorvLauncherCGameInfo psx{};
    psx.system_name = "PLAYSTATION";
    psx.media_noun = "Disc";
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, &psx, cue.c_str());
    EXPECT_STREQ(m->image_path, cue.c_str());
    EXPECT_EQ(m->disc.verdict, 0);
    EXPECT_EQ(m->disc.serial_found, 0);
    EXPECT_STREQ(m->disc.serial, "");
    EXPECT_STREQ(m->disc.region, "");
    EXPECT_EQ(launcher_model_can_launch(m.get()), 0);
}

// A named image that is not there stays selected and is named, instead of the last image used.
TEST(LauncherModelDisc, ANamedImageThatIsMissingIsShownMissing) {
    testsupport::ScratchDir dir("missing-disc");
    const std::string last = dir.file("last.cue");
    ASSERT_TRUE(testsupport::write_text(last, "FILE \"last.bin\" BINARY\n"));
    const std::string cache = dir.file("picked.cfg");
    ASSERT_TRUE(testsupport::write_text(cache, last + "\n"));
    ZorvLauncherCGameInfo psx{};
    psx.system_name = "PLAYSTATION";
    psx.media_noun = "Disc";
    psx.image_cache_name = cache.c_str();
    const std::string missing = dir.file("missing.cue");
    for (const std::string& hint : {missing, std::string()}) {
        auto m = make_model();
        launcher_model_init(m.get(), nullptr, &psx, hint.c_str());
        if (hint.empty()) {
            EXPECT_STREQ(m->image_path, last.c_str()) << "with no image named, the last one used is selected";
            continue;
        }
        EXPECT_STREQ(m->image_path, missing.c_str());
        char note[1024];
        int shown = 0;
        launcher_model_disc_note(m.get(), note, sizeof note, &shown);
        EXPECT_EQ(std::string(note), "Disc image not found: " + missing);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(launcher_model_can_launch(m.get()), 0);
    }
}

TEST(LauncherModelCards, CardTabsAndSlotCount) {
    ZorvLauncherCGameInfo psx{};
    psx.system_name = "PLAYSTATION";
    psx.memcard_slots = 1;
    auto m = make_model();
    launcher_model_init(m.get(), nullptr, &psx, nullptr);
    EXPECT_EQ(launcher_model_card_tabs(m.get()), 2);
    launcher_model_set_card_tab(m.get(), 5);
    EXPECT_EQ(launcher_model_card_tab(m.get()), 1);
    EXPECT_EQ(launcher_model_memcard_slot_count(m.get(), 2), 1);
    psx.memcard_slots = 3;
    psx.system_name = "SUPER NINTENDO";
    launcher_model_init(m.get(), nullptr, &psx, nullptr);
    EXPECT_EQ(launcher_model_memcard_slot_count(m.get(), 2), 2);
    EXPECT_EQ(launcher_model_card_tabs(m.get()), 0);
}

// Player 1's default key names label the first twelve buttons; every other text starts unbound.
TEST(LauncherModelInit, BindingLabelsStartFromPlayerOneDefaults) {
    ZorvLauncherCGameInfo game{};
    game.system_name = "PLAYSTATION";
    auto m = make_model();
    std::memset(m->hotkey_labels, 'x', sizeof m->hotkey_labels);
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    const char* expected[] = {"Up", "Down", "Left", "Right", "X", "Z", "S", "A", "D", "C", "Enter", "RShift"};
    for (int b = 0; b < 12; ++b) EXPECT_STREQ(m->bind_labels[0][b][0], expected[b]) << b;
    for (int b = 12; b < 24; ++b) EXPECT_STREQ(m->bind_labels[0][b][0], "(unbound)") << b;
    for (int b = 0; b < 24; ++b) {
        for (int t = 1; t < 4; ++t) EXPECT_STREQ(m->bind_labels[0][b][t], "(unbound)") << b << " " << t;
    }
    for (int p = 1; p < 8; ++p) EXPECT_STREQ(m->bind_labels[p][0][0], "(unbound)") << "player " << p + 1;
    for (const char* hotkey : m->hotkey_labels) EXPECT_STREQ(hotkey, "");

    // A twelve-button console leaves the texts beyond its buttons empty.
    game.system_name = "SUPER NINTENDO";
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    EXPECT_STREQ(m->bind_labels[0][11][0], "RShift");
    EXPECT_STREQ(m->bind_labels[0][12][0], "");
}

namespace toolchain {
int ready = 0;
const char* note = nullptr;
int update = 0;
int update_calls = 0;
int is_ready() { return ready; }
const char* repair_note() { return note; }
int check_update(char* current, size_t current_size, char* latest, size_t latest_size) {
    ++update_calls;
    std::snprintf(current, current_size, "%s", "v1.2");
    std::snprintf(latest, latest_size, "%s", "v1.3");
    return update;
}
}  // namespace toolchain

// The build tools' state at start: the repair note of tools that are not ready, the versions of an
// offered update, and nothing at all outside a setup host with a build-tools step.
TEST(LauncherModelInit, ToolchainStateAtStart) {
    const struct {
        int setup_host, step, ready;
        const char* note;
        int update;
        bool want_ready, want_update;
        const char* progress;
        const char* current;
        const char* latest;
        int calls;
    } cases[] = {
        {1, 1, 0, "Install the build tools.", 1, false, false, "Install the build tools.", "", "", 0},
        {1, 1, 0, "", 0, false, false, "", "", "", 0},
        {1, 1, 1, "unused", 1, true, true, "", "v1.2", "v1.3", 1},
        {1, 1, 1, nullptr, 0, true, false, "", "v1.2", "", 1},
        {0, 1, 0, "unused", 1, true, false, "", "", "", 0},
        {1, 0, 0, "unused", 1, true, false, "", "", "", 0},
    };
    for (const auto& c : cases) {
        toolchain::ready = c.ready;
        toolchain::note = c.note;
        toolchain::update = c.update;
        toolchain::update_calls = 0;
        ZorvLauncherCGameInfo game{};
        game.setup_host = c.setup_host;
        game.toolchain_step = c.step;
        game.toolchain_ready = toolchain::is_ready;
        game.toolchain_repair_note = toolchain::repair_note;
        game.toolchain_update_check = toolchain::check_update;
        auto m = make_model();
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        const std::string label = std::to_string(c.setup_host) + std::to_string(c.step) + std::to_string(c.ready);
        EXPECT_EQ(m->toolchain_ready, c.want_ready) << label;
        EXPECT_EQ(m->toolchain_update_available, c.want_update) << label;
        EXPECT_STREQ(m->progress_text, c.progress) << label;
        EXPECT_STREQ(m->toolchain_current, c.current) << label;
        EXPECT_STREQ(m->toolchain_latest, c.latest) << label;
        EXPECT_EQ(toolchain::update_calls, c.calls) << label;
    }
}

}  // namespace

}  // namespace launcher_model_test
