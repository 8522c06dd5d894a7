// The memory cards of a game run: bound to the run's card folder or card files, created formatted
// when missing, existing cards kept, and nothing written into the working folder.
#include <vector>

#include "devices/sio/memcard.h"
#include "frontend/frame_loop/host_menus/host_osd.h"
#include "frontend/game_run/device_setup.h"
#include "startup_fixture.h"

namespace memory_card_run_test {

namespace {

namespace fs = std::filesystem;

std::string formatted_card() {
    std::vector<uint8_t> image(MEMCARD_IMAGE_BYTES);
    memcard_format(image.data());
    return std::string(image.begin(), image.end());
}

struct CardCase {
    const char* name;
    std::vector<std::string> args;
    const char* settings;              // settings.toml beside the program, or nullptr
    std::vector<std::string> created;  // card files below the install folder
    std::vector<std::string> absent;
};

class MemoryCardRun : public StartupRun, public ::testing::WithParamInterface<CardCase> {
protected:
    void SetUp() override { install_bundled_bios(); }
    // The product run from a working folder of its own.
    RunResult run_in_cwd(const std::vector<std::string>& args) {
        return run_program(PSXZORV_TEST_PRODUCT, install.path(), cwd.path(), args);
    }
    TempFolder cwd;
};

TEST_P(MemoryCardRun, CardsAreCreatedFormattedWhereTheRunBindsThem) {
    const CardCase& c = GetParam();
    if (c.settings != nullptr) write_file(install / "settings.toml", c.settings);
    std::vector<std::string> args = {"--headless"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_in_cwd(args);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    for (const std::string& name : c.created) {
        EXPECT_EQ(fs::file_size(install / name), size_t{MEMCARD_IMAGE_BYTES}) << name;
        EXPECT_TRUE(read_file(install / name) == formatted_card()) << name << " is not a freshly formatted card";
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(install / name)) << name;
    for (const char* name : {"card1.mcd", "card2.mcd"}) EXPECT_FALSE(fs::exists(cwd / name)) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Bindings, MemoryCardRun,
    ::testing::Values(CardCase{"MemcardDirOption", {"--memcard-dir", "cards"}, nullptr,
                               {"cards/card1.mcd", "cards/card2.mcd"}, {"card1.mcd", "card2.mcd"}},
                      CardCase{"DefaultFolder", {}, nullptr, {"card1.mcd", "card2.mcd"}, {}},
                      CardCase{"SettingsCardFileAndEmptySlot",
                               {},
                               "[memcard]\ncard1 = \"mine.mcd\"\nenable2 = false\n",
                               {"mine.mcd"},
                               {"card1.mcd", "card2.mcd"}},
                      CardCase{"OptionWinsOverSettingsCardFiles",
                               {"--memcard-dir", "cards"},
                               "[memcard]\ncard1 = \"mine.mcd\"\n",
                               {"cards/card1.mcd", "cards/card2.mcd"},
                               {"mine.mcd"}}),
    [](const auto& info) { return std::string(info.param.name); });

// game.toml's card folder inside the project moves into the data folder at the same place.
TEST_F(MemoryCardRun, TitleCardFolderFollowsTheDataFolder) {
    if (!master_disc(install / "tree", install / "game.iso")) GTEST_SKIP() << "xorriso is not installed";
    write_file(install / ".gitignore", "");  // the project root is the install folder
    write_file(install / "game.toml",
               "[game]\nname = \"Test Title\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\nload_address = \"80010000\"\n"
               "text_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\nmemcard_dir = \"cards\"\n");
    const struct {
        std::vector<std::string> args;
        const char* folder;
    } cases[] = {{{}, "cards"}, {{"--data-dir", (install / "data").string()}, "data/cards"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        fs::remove_all(install / "cards");
        fs::remove_all(install / "data");
        std::vector<std::string> args = {"--headless", "--disc", (install / "game.iso").string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_in_cwd(args);
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        EXPECT_TRUE(fs::exists(install / c.folder / "card1.mcd")) << r.out;
        if (!c.args.empty()) {
            EXPECT_FALSE(fs::exists(install / "cards")) << "the title's folder beside game.toml";
        }
    }
}

TEST_F(MemoryCardRun, AnExistingCardIsKeptAsItWas) {
    std::string saved = formatted_card();
    saved[0x2000] = 'S';  // a save in the first data block
    write_file(install / "cards/card1.mcd", saved);
    const RunResult r = run_in_cwd({"--headless", "--memcard-dir", (install / "cards").string()});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_TRUE(read_file(install / "cards/card1.mcd") == saved) << "the saved card was changed";
    EXPECT_TRUE(read_file(install / "cards/card2.mcd") == formatted_card());
}

TEST_F(MemoryCardRun, ACardNotInItsSlotIsToldWithItsReason) {
    write_file(install / "card1.mcd", "short");
    write_file(install / "settings.toml", "[memcard]\ncard2 = \"a-file/card2.mcd\"\n");
    write_file(install / "a-file", "not a folder");
    const RunResult r = run_in_cwd({"--headless"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("psxzorv: memory card 1 is not in its slot: " + (install / "card1.mcd").string() +
                         " is 5 bytes; a card holds 131072\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("psxzorv: memory card 2 is not in its slot: " + (install / "a-file/card2.mcd").string() +
                         " cannot be read: Not a directory\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(install / "card1.mcd"), "short") << "the file is left alone";
}

// Binds the cards in the folder afresh and reports those not in their slots; returns the log.
std::string report_cards_in(const TempFolder& folder) {
    memcard_reset_all();
    host_osd_reset();
    memcard_init(folder.path().c_str());
    testing::internal::CaptureStderr();
    report_absent_memory_cards();
    return testing::internal::GetCapturedStderr();
}

TEST(AbsentMemoryCard, IsShownOnScreen) {
    TempFolder folder;
    write_file(folder / "card1.mcd", "short");
    const std::string err = report_cards_in(folder);
    EXPECT_STREQ(host_osd_message_text(), "Memory card 1 is not in its slot: its file is too short");
    EXPECT_EQ(err.find("memory card 2"), std::string::npos) << err;
    memcard_reset_all();
    host_osd_reset();
}

// Both cards out: one message names both, so neither notice hides the other.
TEST(AbsentMemoryCard, BothCardsOutAreShownTogether) {
    const struct {
        const char* name;
        bool first_short;  // card 1 a short file, else a folder
        const char* shown;
    } cases[] = {
        {"the same reason", false, "Memory cards 1 and 2 are not in their slots; for each, a folder has the card's name"},
        {"two reasons", true,
         "Memory cards 1 and 2 are not in their slots; for card 1, its file is too short; for card 2, a folder has "
         "the card's name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        if (c.first_short) {
            write_file(folder / "card1.mcd", "short");
        } else {
            std::filesystem::create_directories(folder / "card1.mcd");
        }
        std::filesystem::create_directories(folder / "card2.mcd");
        const std::string err = report_cards_in(folder);
        EXPECT_STREQ(host_osd_message_text(), c.shown);
        EXPECT_NE(err.find("psxzorv: memory card 1 is not in its slot: "), std::string::npos) << err;
        EXPECT_NE(err.find("psxzorv: memory card 2 is not in its slot: "), std::string::npos) << err;
    }
    memcard_reset_all();
    host_osd_reset();
}

}  // namespace

}  // namespace memory_card_run_test
