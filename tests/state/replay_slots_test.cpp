// Replay slot files: names beside the savestate slots, free-slot search, deletion, renaming and
// the partial-copy path.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "state/replays/replay_slots.h"
#include "state/savestates/savestate_slots.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace replay_slots_test {

namespace {

class ReplaySlots : public ::testing::Test {
protected:
    void SetUp() override {
        savestate_slots_reset_for_test();
        savestate_configure(dir.path().c_str(), 0x1234u, 0x0A1B2C3Du, "scph1001", 0);
        savestate_set_disc_scope(2);
        ram_.assign(2u << 20, 0x11);
        entries_.assign(6 * 5, 0xFF);
        std::strcpy(identity_.pin, std::string(40, 'c').c_str());
        std::strcpy(identity_.serial, "SLUS-00001");
        std::strcpy(identity_.bios, "scph1001");
        std::strcpy(identity_.boot_mode, "lle");
        identity_.digest_kind = 2;
        identity_.present = 1;
        anchor_.assign(16, 0x42);
        r_.frames = 5;
        r_.entries = entries_.data();
        r_.ram = ram_.data();
        r_.anchor = anchor_.data();
        r_.anchor_size = uint32_t(anchor_.size());
        r_.settings = "cd_speed=2\n";
        r_.identity = &identity_;
        r_.title = "Castle";
        r_.frame_rate = 60.0;
    }
    void TearDown() override { savestate_slots_reset_for_test(); }

    std::string slot_path(int slot) {
        char path[1024] = {};
        EXPECT_EQ(replay_session_slot_path(slot, path, sizeof path), 1);
        return path;
    }
    void record(int slot) { ASSERT_EQ(replay_file_write(slot_path(slot).c_str(), r_), nullptr); }

    testsupport::ScratchDir dir{"replay-slots"};
    std::vector<uint8_t> ram_, entries_, anchor_;
    InputRouteIdentity identity_{};
    ReplayRecording r_{};
};

TEST_F(ReplaySlots, NamesFollowTheSavestateSlots) {
    char folder[1024], base[1024];
    ASSERT_EQ(replay_host_slot_base(folder, sizeof folder, base, sizeof base), 1);
    EXPECT_EQ(std::string(folder), dir.path().string() + "/scph1001");
    EXPECT_STREQ(base, "replay_0A1B2C3D_disc2");
    // Slot index n is stored as number n + 1, the number the menu shows: slots 01 to 12.
    EXPECT_EQ(slot_path(2), dir.path().string() + "/scph1001/replay_0A1B2C3D_disc2_slot03.psxrpl");
    EXPECT_EQ(slot_path(0), dir.path().string() + "/scph1001/replay_0A1B2C3D_disc2_slot01.psxrpl");
    EXPECT_EQ(slot_path(11), dir.path().string() + "/scph1001/replay_0A1B2C3D_disc2_slot12.psxrpl");
    char path[1024];
    EXPECT_EQ(replay_session_slot_path(12, path, sizeof path), 0);
    EXPECT_EQ(replay_session_slot_path(-1, path, sizeof path), 0);
    EXPECT_EQ(replay_session_slot_path(0, path, 20), 0);
    savestate_slots_reset_for_test();  // no savestate slot path: no replay slots
    EXPECT_EQ(replay_host_slot_base(folder, sizeof folder, base, sizeof base), 0);
    EXPECT_EQ(replay_session_next_free_slot(), 0);
}

TEST_F(ReplaySlots, FreeSlotsAndDeletion) {
    std::filesystem::create_directories(dir.path() / "scph1001");
    EXPECT_EQ(replay_session_next_free_slot(), 0);
    record(0);
    record(1);
    EXPECT_EQ(replay_session_slot_exists(1), 1);
    EXPECT_EQ(replay_session_next_free_slot(), 2);
    EXPECT_EQ(replay_session_delete_slot(0), 1);
    EXPECT_EQ(replay_session_delete_slot(0), 0);
    EXPECT_EQ(replay_session_next_free_slot(), 0);
    for (int slot = 0; slot < 12; ++slot) {
        if (!replay_session_slot_exists(slot)) record(slot);
    }
    EXPECT_EQ(replay_session_next_free_slot(), -1);
}

// Files an earlier build numbered from 00 keep the number the menu showed for them: 00 becomes 01,
// 11 becomes 12, and a replay of another game in the folder is not touched.
TEST_F(ReplaySlots, SlotFilesNumberedFromZeroAreRenamedUpByOne) {
    const std::filesystem::path folder = dir.path() / "scph1001";
    std::filesystem::create_directories(folder);
    for (int old_number : {0, 1, 11}) {
        char name[64];
        std::snprintf(name, sizeof name, "replay_0A1B2C3D_disc2_slot%02d.psxrpl", old_number);
        ASSERT_EQ(replay_file_write((folder / name).c_str(), r_), nullptr);
    }
    testsupport::write_text(folder / "replay_00000001_slot00.psxrpl", "other game");
    EXPECT_EQ(replay_session_slot_exists(0), 1);
    EXPECT_EQ(replay_session_slot_exists(1), 1);
    EXPECT_EQ(replay_session_slot_exists(2), 0);
    EXPECT_EQ(replay_session_slot_exists(11), 1);
    EXPECT_FALSE(std::filesystem::exists(folder / "replay_0A1B2C3D_disc2_slot00.psxrpl"));
    EXPECT_TRUE(std::filesystem::exists(folder / "replay_00000001_slot00.psxrpl"));
    EXPECT_EQ(replay_session_next_free_slot(), 2);
}

TEST_F(ReplaySlots, RenameRewritesOnlyTheName) {
    std::filesystem::create_directories(dir.path() / "scph1001");
    record(3);
    ReplayFileInfo before{};
    char path[1024];
    ASSERT_EQ(read_slot_replay(3, &before, path), 1);
    EXPECT_EQ(std::string(before.name).rfind("Castle \xC2\xB7 ", 0), 0u);
    const auto size = std::filesystem::file_size(path);

    ASSERT_EQ(replay_session_rename_slot(3, "Boss rush"), 1);
    ReplayFileInfo after{};
    ASSERT_EQ(read_slot_replay(3, &after, path), 1);
    EXPECT_STREQ(after.name, "Boss rush");
    EXPECT_EQ(after.anchor_length, 16u);
    EXPECT_STREQ(after.settings, "cd_speed=2\n");
    EXPECT_EQ(std::filesystem::file_size(path), size - (8 + (std::strlen(before.name) + 3) / 4 * 4) + 8 + 12);
    EXPECT_FALSE(std::filesystem::exists(std::string(path) + ".rename"));

    const std::string tab = "Boss\trush";
    for (const std::string& name : {std::string(97, 'a'), tab, std::string()}) {
        EXPECT_EQ(replay_session_rename_slot(3, name.c_str()), 0);
    }
    EXPECT_EQ(replay_session_rename_slot(4, "empty slot"), 0);
    // A slot file that is not a replay is left as it was.
    const std::string bad = slot_path(5);
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("PSXRTI3", f);
    std::fclose(f);
    EXPECT_EQ(replay_session_rename_slot(5, "x"), 0);
    EXPECT_EQ(std::filesystem::file_size(bad), 7u);
    ASSERT_EQ(read_slot_replay(3, &after, path), 1);
    EXPECT_STREQ(after.name, "Boss rush");
}

TEST_F(ReplaySlots, SlotInfoGivesNameAndThumbnail) {
    std::filesystem::create_directories(dir.path() / "scph1001");
    std::vector<uint32_t> thumb(128 * 96, 0xFF00FF00u);
    thumb[5] = 0xFF123456u;
    r_.thumbnail = thumb.data();
    record(0);
    char name[97] = {};
    std::vector<uint32_t> out(128 * 96, 0);
    ASSERT_EQ(replay_session_slot_info(0, name, sizeof name, out.data()), 1);
    EXPECT_EQ(std::string(name).rfind("Castle", 0), 0u);
    EXPECT_EQ(out, thumb);
    EXPECT_EQ(replay_session_slot_info(1, name, sizeof name, nullptr), 0);
    // Without a thumbnail the buffer stays as it was.
    r_.thumbnail = nullptr;
    record(1);
    std::vector<uint32_t> untouched(128 * 96, 7);
    ASSERT_EQ(replay_session_slot_info(1, nullptr, 0, untouched.data()), 1);
    EXPECT_EQ(untouched, std::vector<uint32_t>(128 * 96, 7));
}

TEST_F(ReplaySlots, ExportsUnderReadableNames) {
    std::filesystem::create_directories(dir.path() / "scph1001");
    record(0);
    ASSERT_EQ(replay_session_rename_slot(0, "Castle \xC2\xB7 1:05 \xC2\xB7 2026-01-02 10:00"), 1);
    char out[1024];
    ASSERT_EQ(replay_session_export_slot(0, out, sizeof out), 1);
    const std::string folder = dir.path().string() + "/replays/";
    EXPECT_EQ(std::string(out), folder + "Castle - 1_05 - 2026-01-02 10_00.psxrpl");
    ASSERT_EQ(replay_session_export_slot(0, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder + "Castle - 1_05 - 2026-01-02 10_00-1.psxrpl");
    char slot[1024];
    ASSERT_EQ(replay_session_slot_path(0, slot, sizeof slot), 1);
    EXPECT_EQ(std::filesystem::file_size(out), std::filesystem::file_size(slot));
    ASSERT_EQ(replay_session_rename_slot(0, "a<b>c|d?e*f\"/g\\h. ."), 1);
    ASSERT_EQ(replay_session_export_slot(0, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder + "a_b_c_d_e_f__g_h.psxrpl");
    EXPECT_EQ(replay_session_export_slot(4, out, sizeof out), 0);  // no slot file to copy
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 3);
}

TEST(ReplayBootPath, SanitisesAndAvoidsTakenNames) {
    testsupport::ScratchDir dir{"replay-boot"};
    const std::string folder = dir.path().string();
    char out[1024];
    const time_t when = 86400 + 3723;  // 1970-01-02 01:02:03 UTC
    ASSERT_EQ(replay_session_boot_path(folder.c_str(), "  My Game, Part 2!!", when, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder + "/My_Game_Part_2-boot-19700102T010203Z.psxrpl");
    FILE* f = std::fopen(out, "wb");
    std::fclose(f);
    ASSERT_EQ(replay_session_boot_path(folder.c_str(), "!!", when, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder + "/replay-boot-19700102T010203Z.psxrpl");
    // A partial copy also takes the name.
    f = std::fopen((folder + "/replay-boot-19700102T010203Z.partial.psxrpl").c_str(), "wb");
    std::fclose(f);
    ASSERT_EQ(replay_session_boot_path(folder.c_str(), "", when, out, sizeof out), 1);
    EXPECT_EQ(std::string(out), folder + "/replay-boot-19700102T010203Z-2.psxrpl");
    EXPECT_EQ(replay_session_boot_path("", "x", when, out, sizeof out), 0);
    EXPECT_EQ(replay_session_boot_path(folder.c_str(), "x", when, out, 10), 0);
}

TEST(ReplayPartialPath, StripsTheExtension) {
    char out[64];
    const struct {
        const char* path;
        size_t size;
        int ok;
        const char* want;
    } cases[] = {{"a/run.psxrpl", sizeof out, 1, "a/run.partial.psxrpl"},
                 {"a/run", sizeof out, 1, "a/run.partial.psxrpl"},
                 {".psxrpl", sizeof out, 1, ".partial.psxrpl"},
                 {"", sizeof out, 0, ""},
                 {"a/run.psxrpl", 20, 0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        out[0] = '\0';
        EXPECT_EQ(replay_session_partial_path(c.path, out, c.size), c.ok);
        if (c.ok) {
            EXPECT_STREQ(out, c.want);
        }
    }
}

}  // namespace

}  // namespace replay_slots_test
