// Start-from scan of save states and replays, this build's identity, and the hand-over of the
// player's choice through the environment.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/model/launcher_model.h"
#include "launcher/setup/start_from.h"
#include "runtime/bios/bios_module.h"
#include "runtime/overlay/overlay_cache.h"
#include "state/savestates/boot_state.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace start_from_test {

namespace {

namespace fs = std::filesystem;

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

void touch_time(const fs::path& path, time_t when) {
    struct utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

void savestate(const fs::path& path, time_t when, uint32_t identity = 0x1234, uint32_t magic = 0x50535842u) {
    fs::create_directories(path.parent_path());
    std::vector<uint8_t> bytes(64);
    put32(bytes, 0, magic);
    put32(bytes, 16, identity);
    ASSERT_TRUE(testsupport::write_bytes(path, bytes));
    touch_time(path, when);
}

struct Chunk {
    uint32_t tag;
    std::vector<uint8_t> payload;
};

Chunk text_chunk(uint32_t tag, const std::string& text) { return {tag, std::vector<uint8_t>(text.begin(), text.end())}; }

void replay(const fs::path& path, time_t when, const std::vector<Chunk>& chunks, uint32_t version = 3,
            uint32_t frames = 600) {
    fs::create_directories(path.parent_path());
    std::vector<uint8_t> bytes(28);
    std::memcpy(bytes.data(), "PSXRTI3", 8);
    put32(bytes, 8, version);
    put32(bytes, 16, frames);
    for (const Chunk& c : chunks) {
        const size_t at = bytes.size();
        put32(bytes, at, c.tag);
        put32(bytes, at + 4, uint32_t(c.payload.size()));
        bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
        bytes.resize((bytes.size() + 3) & ~size_t(3));
    }
    put32(bytes, 24, uint32_t(bytes.size() - 28));
    ASSERT_TRUE(testsupport::write_bytes(path, bytes));
    touch_time(path, when);
}

class StartScan : public ::testing::Test {
protected:
    testsupport::ScratchDir dir{"start_scan"};
    fs::path saves = dir.path() / "saves";
    fs::path program = dir.path();
    std::vector<LauncherStartEntry> entries = std::vector<LauncherStartEntry>(48);
    LauncherStartStatus status{};

    int scan() {
        return psx_start_scan(saves.c_str(), program.c_str(), entries.data(), int(entries.size()), &status);
    }
    void write_hash(const std::string& text) { ASSERT_TRUE(testsupport::write_text(program / "overlay_codegen_hash.h", text)); }
};

TEST_F(StartScan, SavestatesOfTheGameNewestFirst) {
    write_hash("#define PSX_OVERLAY_CODEGEN_HASH 0x1234\n");
    savestate(saves / "scph1001/state_ABCD1234_slot03.pst", 2000);
    savestate(saves / "scph1001/state_ABCD1234_disc2_slot04.pst", 1000, 0x9999);
    ASSERT_EQ(scan(), 2);
    EXPECT_EQ(entries[0].kind, 1);
    EXPECT_EQ(entries[0].slot, 3);
    EXPECT_STREQ(entries[0].label, "Slot 4");
    EXPECT_EQ(entries[0].disc, 0);
    EXPECT_EQ(entries[0].time, 2000);
    EXPECT_EQ(entries[0].build_match, 1);
    EXPECT_EQ(entries[1].slot, 4);
    EXPECT_STREQ(entries[1].label, "Slot 5");
    EXPECT_EQ(entries[1].disc, 2);
    EXPECT_EQ(entries[1].build_match, 2);
    EXPECT_EQ(status.identity_known, 1);
    EXPECT_EQ(status.other_folder_or_game, 0);
}

TEST_F(StartScan, TheNewestSaveChoosesTheGameAndTheRestIsCounted) {
    savestate(saves / "scph1001/state_ABCD1234_slot00.pst", 1000);
    savestate(saves / "scph1001/state_ABCD1234_slot01.pst", 1100);
    savestate(saves / "scph1001/state_00000042_slot02.pst", 1200);
    savestate(saves / "openbios/state_00000042_slot05.pst", 3000);
    ASSERT_EQ(scan(), 1);
    EXPECT_EQ(entries[0].slot, 5);
    EXPECT_EQ(status.other_folder_or_game, 3);
    EXPECT_EQ(entries[0].build_match, 0) << "no overlay_codegen_hash.h: undecided";
    EXPECT_EQ(status.identity_known, 0);
}

TEST_F(StartScan, FilesThatAreNoSlotSavestateAreLeftOut) {
    const struct {
        const char* name;
        uint32_t magic;
        bool empty;
    } cases[] = {
        {"state_ABCD1234_disc0_slot01.pst", 0x50535842u, false},
        {"state_ABCD1234_slot12.pst", 0x50535842u, false},
        {"state_ABCD1234_slot01.pst.bak", 0x50535842u, false},
        {"state_ABCD1234_slot01.pst", 0x11111111u, false},
        {"state_ABCD1234_slot01.pst", 0x50535842u, true},
        {"state_ABCDE12345_slot01.pst", 0x50535842u, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(saves);
        const fs::path path = saves / "scph1001" / c.name;
        savestate(path, 1000, 0, c.magic);
        if (c.empty) fs::resize_file(path, 0);
        EXPECT_EQ(scan(), 0);
        EXPECT_EQ(status.other_folder_or_game, 0);
    }
}

TEST_F(StartScan, AtMostTwentyFourSavestatesAndReplays) {
    for (int disc = 1; disc <= 3; ++disc) {
        for (int slot = 0; slot < 10; ++slot) {
            const std::string name = "state_ABCD1234_disc" + std::to_string(disc) + "_slot" + std::to_string(slot) + ".pst";
            savestate(saves / "scph1001" / name, 1000 + disc * 10 + slot);
        }
    }
    for (int i = 0; i < 26; ++i) replay(saves / "replays" / ("run" + std::to_string(i) + ".psxrpl"), 500 + i, {});
    ASSERT_EQ(scan(), 48);
    EXPECT_EQ(status.savestates_beyond, 6);
    EXPECT_EQ(status.replays_beyond, 2);
    EXPECT_EQ(entries[0].time, 1039);
    EXPECT_EQ(entries[23].time, 1016);
    EXPECT_EQ(entries[24].kind, 2);
    EXPECT_STREQ(entries[24].label, "run25");

    std::vector<LauncherStartEntry> small(3);
    EXPECT_EQ(psx_start_scan(saves.c_str(), program.c_str(), small.data(), 3, nullptr), 3);
    EXPECT_EQ(psx_start_scan("", program.c_str(), small.data(), 3, nullptr), 0);
    EXPECT_EQ(psx_start_scan(saves.c_str(), program.c_str(), small.data(), 0, nullptr), 0);
}

TEST_F(StartScan, EqualTimesAreOrderedByPath) {
    savestate(saves / "scph1001/state_ABCD1234_slot07.pst", 1000);
    savestate(saves / "scph1001/state_ABCD1234_slot02.pst", 1000);
    ASSERT_EQ(scan(), 2);
    EXPECT_EQ(entries[0].slot, 2);
    EXPECT_EQ(entries[1].slot, 7);
}

TEST_F(StartScan, SavestateThumbnailNeedsAWholeValidFile) {
    savestate(saves / "scph1001/state_ABCD1234_slot01.pst", 1000);
    const fs::path thumb = saves / "scph1001/state_ABCD1234_slot01.thumb";
    std::vector<uint8_t> bytes(12 + 4 * 3 * 2);
    put32(bytes, 0, 0x48545350u);
    put32(bytes, 4, 4);
    put32(bytes, 8, 3);
    ASSERT_TRUE(testsupport::write_bytes(thumb, bytes));
    ASSERT_EQ(scan(), 1);
    EXPECT_STREQ(entries[0].thumbnail_path, "") << "4 x 3 pixels need 60 bytes";
    bytes.resize(12 + 4 * 3 * 4);
    ASSERT_TRUE(testsupport::write_bytes(thumb, bytes));
    ASSERT_EQ(scan(), 1);
    EXPECT_EQ(std::string(entries[0].thumbnail_path), thumb.string());
    EXPECT_EQ(entries[0].thumbnail_offset, 12);
    EXPECT_EQ(entries[0].thumbnail_width, 4);
    EXPECT_EQ(entries[0].thumbnail_height, 3);
}

TEST_F(StartScan, ReplaysAreReadFromTheirHeaderAndChunks) {
    write_hash("PSX_OVERLAY_CODEGEN_HASH 1\n#define PSX_OVERLAY_CODEGEN_HASH\tBEEF\n");
    std::vector<uint8_t> thumb(4 + 2 * 2 * 4);
    thumb[0] = 2;
    thumb[2] = 2;
    replay(saves / "replays/run.partial.psxrpl", 900,
           {{0x306, {}}, text_chunk(0x80000308, "game=x\ncodegen=beef\n"), {0x80000304, thumb}});
    replay(saves / "replays/titled.psxrpl", 800,
           {text_chunk(0x80000305, "Boss\trush"), text_chunk(0x80000308, "xcodegen=beef")});
    replay(saves / "replays/old.psxrpl", 700, {}, 2);
    replay(saves / "replays/none.psxrpl", 600, {}, 3, 0);
    replay(saves / "replays/other.psxrpl", 500, {text_chunk(0x80000308, "codegen=1")});
    savestate(saves / "scph1001/state_ABCD1234_slot00.pst", 100);
    replay(saves / "scph1001/replay_ABCD1234_disc2_slot03.psxrpl", 400, {});
    replay(saves / "scph1001/replay_ABCD1234_slot00.psxrpl", 300, {});   // slot 0: not a slot replay
    replay(saves / "scph1001/replay_00000001_slot01.psxrpl", 350, {});  // another game
    ASSERT_EQ(scan(), 5);
    const LauncherStartEntry& partial = entries[1];
    EXPECT_STREQ(partial.label, "run.partial");
    EXPECT_EQ(partial.slot, -1);
    EXPECT_EQ(partial.frames, 600);
    EXPECT_EQ(partial.from_power_on, 1);
    EXPECT_EQ(partial.not_finished, 1);
    EXPECT_EQ(partial.build_match, 1);
    EXPECT_EQ(std::string(partial.thumbnail_path), (saves / "replays/run.partial.psxrpl").string());
    EXPECT_EQ(partial.thumbnail_width, 2);
    EXPECT_EQ(partial.thumbnail_offset, 28 + 8 + 8 + 20 + 8 + 4);
    const LauncherStartEntry& titled = entries[2];
    EXPECT_STREQ(titled.label, "Boss rush");
    EXPECT_EQ(titled.build_match, 0) << "codegen= must start the text or a line";
    EXPECT_EQ(titled.from_power_on, 0);
    EXPECT_EQ(titled.not_finished, 0);
    EXPECT_EQ(entries[3].build_match, 2);
    const LauncherStartEntry& slotted = entries[4];
    EXPECT_STREQ(slotted.label, "Replay 3");
    EXPECT_EQ(slotted.slot, 2);
    EXPECT_EQ(slotted.disc, 2);
}

// The build writes its identity beside the program: the hash its save states, code modules and
// overlay units carry, so the launcher can tell this build's entries from another's.
TEST(StartCodegenHash, TheBuiltProgramNamesTheHashItsStatesCarry) {
    uint32_t value = 0;
    ASSERT_TRUE(psx_start_codegen_hash(fs::path(PSXZORV_PROGRAM).parent_path().c_str(), &value));
    EXPECT_EQ(value, uint32_t(OVERLAY_CODEGEN_HASH));
    EXPECT_EQ(value, uint32_t(BOOT_STATE_CODEGEN_HASH));
    EXPECT_EQ(value, uint32_t(PSX_BIOS_MODULE_CODEGEN_HASH));
    testsupport::ScratchDir dir{"start_identity"};
    savestate(dir.path() / "saves/scph1001/state_ABCD1234_slot00.pst", 1000, BOOT_STATE_CODEGEN_HASH);
    std::vector<LauncherStartEntry> entries(4);
    LauncherStartStatus status{};
    ASSERT_EQ(psx_start_scan((dir.path() / "saves").c_str(), fs::path(PSXZORV_PROGRAM).parent_path().c_str(),
                             entries.data(), int(entries.size()), &status),
              1);
    EXPECT_EQ(entries[0].build_match, 1) << "made by this build";
}

TEST(StartCodegenHash, FirstUsableDefinitionCounts) {
    testsupport::ScratchDir dir{"codegen_hash"};
    const struct {
        const char* text;
        bool found;
        uint32_t value;
    } cases[] = {
        {"#define PSX_OVERLAY_CODEGEN_HASH 0x1A2B\n", true, 0x1A2B},
        {"PSX_OVERLAY_CODEGEN_HASH 7\nPSX_OVERLAY_CODEGEN_HASH  7\n", true, 7},
        {"PSX_OVERLAY_CODEGEN_HASHX 12\n", false, 0},
        {"PSX_OVERLAY_CODEGEN_HASH zz\n", false, 0},
        {"PSX_OVERLAY_CODEGEN_HASH1234\n", false, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(testsupport::write_text(dir.path() / "overlay_codegen_hash.h", c.text));
        uint32_t value = 0;
        EXPECT_EQ(psx_start_codegen_hash(dir.path().c_str(), &value), c.found) << c.text;
        if (c.found) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    std::string far(2100, ' ');
    far += "PSX_OVERLAY_CODEGEN_HASH 0x55\n";
    ASSERT_TRUE(testsupport::write_text(dir.path() / "overlay_codegen_hash.h", far));
    uint32_t value = 0;
    EXPECT_FALSE(psx_start_codegen_hash(dir.path().c_str(), &value)) << "only the first 2,047 bytes are read";
}

class StartHandover : public ::testing::Test {
protected:
    testsupport::ScopedEnv slot_env{"PSX_LOAD_SLOT", nullptr};
    testsupport::ScopedEnv replay_env{"PSX_REPLAY_FILE", nullptr};
    ZorvLauncherCGameInfo game{};
    std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();

    void SetUp() override {
        game.system_name = "PLAYSTATION";
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        LauncherStartEntry list[2]{};
        list[0].kind = 1;
        list[0].slot = 4;
        std::strcpy(list[0].path, "saves/scph1001/state_1_slot04.pst");
        list[1].kind = 2;
        list[1].slot = -1;
        std::strcpy(list[1].path, "saves/replays/run.psxrpl");
        launcher_model_set_start_entries(m.get(), list, 2, nullptr);
    }
    void TearDown() override { psx_start_from_apply(m.get(), 1); }  // drops what this test set
    static std::string env(const char* name) {
        const char* v = std::getenv(name);
        return v != nullptr ? v : "(unset)";
    }
};

TEST_F(StartHandover, ChoiceReachesTheEnvironmentAndIsTakenBack) {
    replay_env.set("user.psxrpl");
    launcher_model_select_start(m.get(), 0);
    psx_start_from_apply(m.get(), 0);
    EXPECT_EQ(env("PSX_LOAD_SLOT"), "4");
    EXPECT_EQ(env("PSX_REPLAY_FILE"), "user.psxrpl") << "a variable the launcher never set stays";

    launcher_model_select_start(m.get(), 1);
    psx_start_from_apply(m.get(), 0);
    EXPECT_EQ(env("PSX_LOAD_SLOT"), "(unset)");
    EXPECT_EQ(env("PSX_REPLAY_FILE"), "saves/replays/run.psxrpl");

    launcher_model_select_start(m.get(), -1);  // power on
    psx_start_from_apply(m.get(), 0);
    EXPECT_EQ(env("PSX_REPLAY_FILE"), "(unset)");
}

TEST_F(StartHandover, SuppressedOrPowerOnHandsNothingOver) {
    launcher_model_select_start(m.get(), 0);
    LauncherStartVars vars{};
    psx_start_from_vars(m.get(), 1, &vars);
    EXPECT_STREQ(vars.slot_name, "PSX_LOAD_SLOT");
    EXPECT_STREQ(vars.replay_name, "PSX_REPLAY_FILE");
    EXPECT_STREQ(vars.slot_value, "");
    psx_start_from_apply(m.get(), 1);
    EXPECT_EQ(env("PSX_LOAD_SLOT"), "(unset)");
    psx_start_from_vars(m.get(), 0, &vars);
    EXPECT_STREQ(vars.slot_value, "4");
    EXPECT_STREQ(vars.replay_value, "");
}

TEST(StartFromLoad, ScansTheProgramsSavesFolderWhenOffered) {
    testsupport::ScratchDir dir{"start_load"};
    savestate(dir.path() / "saves/scph1001/state_ABCD1234_slot01.pst", 1000);
    auto m = std::make_unique<LauncherModel>();
    ZorvLauncherCGameInfo game{};
    game.system_name = "PLAYSTATION";
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    psx_start_from_load(m.get(), dir.path().c_str(), nullptr);
    ASSERT_EQ(launcher_model_start_count(m.get()), 1);
    EXPECT_EQ(launcher_model_start_entry(m.get(), 0)->slot, 1);

    game.system_name = "SUPER NINTENDO";  // no start-from list on this console
    launcher_model_init(m.get(), nullptr, &game, nullptr);
    psx_start_from_load(m.get(), dir.path().c_str(), nullptr);
    EXPECT_EQ(launcher_model_start_count(m.get()), 0);
}

}  // namespace

}  // namespace start_from_test
