// The model's start-from list: taking over a scan, choosing an entry, the disc it belongs to and what
// the choice hands to the game run.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "launcher/model/launcher_discs.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/settings_ops.h"

namespace start_list_test {

namespace {

LauncherStartEntry entry(int kind, int slot, int disc, const char* path) {
    LauncherStartEntry e{};
    e.kind = kind;
    e.slot = slot;
    e.disc = disc;
    std::snprintf(e.path, sizeof e.path, "%s", path);
    return e;
}

struct StartFixture {
    ZorvLauncherCDisc discs[2]{{1, nullptr, "disc1.cue"}, {2, nullptr, "disc2.cue"}};
    ZorvLauncherCGameInfo game{};
    ZorvLauncherCSettings settings{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
    std::vector<LauncherStartEntry> entries{
        entry(1, 3, 0, "state_slot03.pst"),    entry(1, 4, 2, "state_disc2_slot04.pst"),
        entry(2, -1, 0, "replays/run.psxrpl"), entry(2, 2, 1, ""),
        entry(1, -1, 0, "odd.pst"),           entry(0, 1, 0, "unknown"),
    };

    explicit StartFixture(const char* system = "PLAYSTATION") {
        game.system_name = system;
        game.media_noun = "Disc";
        game.record_replay_offered = 1;
        game.discs = discs;
        game.disc_count = 2;
        settings.record_replay = 1;
        launcher_model_init(m.get(), &settings, &game, nullptr);
        launcher_model_set_start_entries(m.get(), entries.data(), static_cast<int>(entries.size()), nullptr);
    }
};

TEST(StartList, TakingOverAScanClampsTheCountAndKeepsTheStatus) {
    StartFixture f;
    ASSERT_EQ(launcher_model_start_from_available(f.m.get()), 1);
    std::vector<LauncherStartEntry> many(60, entry(1, 0, 0, "s.pst"));
    const LauncherStartStatus status{1, 2, 3, 4};
    const struct {
        const LauncherStartEntry* entries;
        int count;
        int expected;
    } cases[] = {{many.data(), 60, 48}, {many.data(), -1, 0}, {nullptr, 5, 0}, {many.data(), 7, 7}};
    for (const auto& c : cases) {
        launcher_model_select_start(f.m.get(), 0);
        launcher_model_set_start_entries(f.m.get(), c.entries, c.count, &status);
        EXPECT_EQ(launcher_model_start_count(f.m.get()), c.expected) << c.count;
        EXPECT_EQ(launcher_model_start_selected(f.m.get()), -1);
        EXPECT_EQ(f.m->start_status.replays_beyond, 4);
        EXPECT_EQ(launcher_model_start_entry(f.m.get(), c.expected), nullptr);
    }
    launcher_model_set_start_entries(f.m.get(), many.data(), 2, nullptr);
    EXPECT_EQ(f.m->start_status.identity_known, 0);
    EXPECT_NE(launcher_model_start_entry(f.m.get(), 1), nullptr);
    EXPECT_EQ(launcher_model_start_entry(f.m.get(), -1), nullptr);
}

TEST(StartList, ConsoleWithoutTheListOffersNothing) {
    StartFixture f("SUPER NINTENDO");
    EXPECT_EQ(launcher_model_start_from_available(f.m.get()), 0);
    EXPECT_EQ(launcher_model_start_count(f.m.get()), 0);
    launcher_model_select_start(f.m.get(), 0);
    EXPECT_EQ(launcher_model_start_selected(f.m.get()), -1);
    EXPECT_EQ(launcher_model_start_from_available(nullptr), 0);
    EXPECT_EQ(launcher_model_start_selected(nullptr), -1);
}

TEST(StartList, ChoosingAnEntryAndWhatItHandsOver) {
    const struct {
        int index;
        int selected;
        int handover;
        int slot;
        const char* path;
    } cases[] = {
        {0, 0, 1, 3, nullptr},  // save state: its slot
        {2, 2, 2, -1, "replays/run.psxrpl"},
        {3, 3, 0, -1, nullptr},  // replay without a path
        {4, 4, 2, -1, "odd.pst"},  // save state without a slot: its file
        {5, -1, 0, -1, nullptr},   // unknown kind
        {6, -1, 0, -1, nullptr},   // beyond the count
        {-1, -1, 0, -1, nullptr},  // "Power on"
    };
    for (const auto& c : cases) {
        StartFixture f;
        launcher_model_select_start(f.m.get(), c.index);
        EXPECT_EQ(launcher_model_start_selected(f.m.get()), c.selected) << c.index;
        EXPECT_EQ(f.m->settings.record_replay, c.selected >= 0 ? 0 : 1) << c.index;
        int slot = 99;
        const char* path = "untouched";
        EXPECT_EQ(launcher_model_start_handover(f.m.get(), &slot, &path), c.handover) << c.index;
        EXPECT_EQ(slot, c.slot) << c.index;
        if (c.path == nullptr) {
            EXPECT_EQ(path, nullptr) << c.index;
        } else {
            EXPECT_STREQ(path, c.path) << c.index;
        }
    }
}

TEST(StartList, SaveStateOfAnotherDiscSelectsThatDiscAndLeavesWithIt) {
    StartFixture f;
    ASSERT_EQ(launcher_model_disc_selected(f.m.get()), 0);
    launcher_model_select_start(f.m.get(), 1);  // disc 2
    EXPECT_EQ(launcher_model_disc_selected(f.m.get()), 1);
    EXPECT_EQ(launcher_model_start_selected(f.m.get()), 1);
    launcher_model_select_disc(f.m.get(), 0);
    EXPECT_EQ(launcher_model_start_selected(f.m.get()), -1);

    launcher_model_select_start(f.m.get(), 2);  // a replay follows no disc
    launcher_model_select_disc(f.m.get(), 1);
    EXPECT_EQ(launcher_model_start_selected(f.m.get()), 2);
}

TEST(StartList, RecordingAReplayDropsTheChoice) {
    StartFixture f;
    launcher_model_select_start(f.m.get(), 0);
    ASSERT_EQ(f.m->settings.record_replay, 0);
    launcher_model_toggle_record_replay(f.m.get());
    EXPECT_EQ(f.m->settings.record_replay, 1);
    EXPECT_EQ(launcher_model_start_selected(f.m.get()), -1);
    launcher_model_select_start(f.m.get(), 2);
    EXPECT_EQ(f.m->settings.record_replay, 0);
}

}  // namespace

}  // namespace start_list_test
