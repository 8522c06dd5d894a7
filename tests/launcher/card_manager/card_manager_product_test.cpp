// The Memory Card Manager end to end: cardsave, a guest program of ours run by the product, writes a
// save through the serial port onto an empty Memory Card 1; the manager copies the save to Memory
// Card 2 and deletes it from Memory Card 1, refusing to overwrite a card changed behind it; the
// product's card reader and cardlist, run on each card file in turn, then list the saves where they
// now are.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "tests/launcher/model/card_fixture.h"
#include "devices/sio/memcard.h"
#include "frontend/program_runner.h"
#include "guest/pads_and_cards/cardlist.h"
#include "launcher/card_manager/card_manager.h"
#include "launcher/card_manager/card_service.h"
#include "support/guest_disc.h"

namespace card_manager_product_test {

namespace {

namespace fs = std::filesystem;

class CardManagerProduct : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        card_manager_ui::shutdown();
        write_file(install_.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        for (const char* program : {"cardsave", "cardlist"}) {
            const fs::path folder = install_.path() / program;
            std::string boot = std::string(program) + ".EXE";
            for (char& c : boot) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            ASSERT_TRUE(testsupport::master_guest_disc(folder, iso(program), program, boot));
        }
        fs::create_directories(install_.path() / "cards");
        for (int n = 1; n <= 2; ++n) ASSERT_TRUE(card_fixture::write_bytes(card(n), card_fixture::formatted()));
    }
    void TearDown() override { card_manager_ui::shutdown(); }

    std::string card(int n) { return (install_.path() / "cards" / ("card" + std::to_string(n) + ".mcd")).string(); }
    std::string iso(const std::string& program) { return (install_.path() / (program + ".iso")).string(); }
    // One headless run of `program` with `card_file` as its Memory Card 1, ended once the program
    // is done (it halts then); the card file takes what the run left; its tty lines.
    std::string run_on(const std::string& program, const std::string& card_file) {
        const fs::path folder = install_.path() / ("run-" + std::to_string(++runs_));
        fs::create_directories(folder);
        fs::copy_file(card_file, folder / "card1.mcd");
        ProgramRun run(PSXZORV_PROGRAM, install_.path(), install_.path(),
                       {"--headless", "--disc", iso(program), "--memcard-dir", folder.string()});
        EXPECT_TRUE(run.wait_for_error("tty: " CARDLIST_DONE "\n"));
        run.send(SIGTERM);
        const RunResult& r = run.finish();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        fs::copy_file(folder / "card1.mcd", card_file, fs::copy_options::overwrite_existing);
        return r.err;
    }
    card_manager_ui::State& s() { return card_manager_ui::state(); }

    TempFolder install_;
    int runs_ = 0;
};

TEST_F(CardManagerProduct, CopyAndDeleteASaveWrittenByTheGuest) {
    const std::string written = run_on("cardsave", card(1));
    ASSERT_NE(written.find("tty: cardlist: wrote " CARDSAVE_NAME "\n"), std::string::npos) << written;

    ASSERT_TRUE(card_manager_ui::open_manager(psx_card_service(), card(1).c_str(), card(2).c_str())) << s().status;
    ASSERT_EQ(s().views[0].card.saves.size(), 1u) << s().status;
    EXPECT_EQ(s().views[0].card.saves[0].file_name, CARDSAVE_NAME);
    EXPECT_EQ(s().views[0].card.saves[0].title, CARDSAVE_TITLE);
    EXPECT_EQ(s().views[0].card.saves[0].icon_frames.size(), 1u);
    EXPECT_TRUE(s().views[0].card.structure_ok);
    fs::create_directories(install_.path() / "backup-1");
    fs::create_directories(install_.path() / "backup-2");
    card_manager_ui::set_backup_folder(0, (install_.path() / "backup-1").string());
    card_manager_ui::set_backup_folder(1, (install_.path() / "backup-2").string());

    // Copy to Memory Card 2 and Save Card.
    s().views[0].selected = 0;
    card_manager_ui::copy_selected(0);
    card_manager_ui::request_save(1, false);
    card_manager_ui::confirm_save();
    EXPECT_EQ(s().status, "Memory Card 2 saved. Backups verified.");

    // Delete from Memory Card 1; a change made to the file meanwhile refuses the save.
    s().views[0].selected = 0;
    card_manager_ui::request_delete(0);
    card_manager_ui::confirm_delete();
    EXPECT_TRUE(s().views[0].dirty);
    const std::vector<uint8_t> disk = card_fixture::read_bytes(card(1));
    std::vector<uint8_t> changed = disk;
    changed[64 * 128 + 100] ^= 0xFF;  // a byte of the save's block, written by someone else
    ASSERT_TRUE(card_fixture::write_bytes(card(1), changed));
    card_manager_ui::request_save(0, false);
    card_manager_ui::confirm_save();
    EXPECT_EQ(s().status, "Memory Card 1 changed on disk since it was opened; use Refresh before saving.");
    EXPECT_EQ(card_fixture::read_bytes(card(1)), changed);
    ASSERT_TRUE(card_fixture::write_bytes(card(1), disk));
    card_manager_ui::request_save(0, false);
    card_manager_ui::confirm_save();
    EXPECT_EQ(s().status, "Memory Card 1 saved. Backups verified.");
    card_manager_ui::shutdown();

    // The product's card reader and the guest find the save on Memory Card 2 only.
    MemcardSummary one{};
    MemcardSummary two{};
    ASSERT_EQ(memcard_summary_path(card(1).c_str(), &one), 0);
    ASSERT_EQ(memcard_summary_path(card(2).c_str(), &two), 0);
    EXPECT_EQ(one.valid, 1);
    EXPECT_EQ(one.used_frames, 0);
    EXPECT_EQ(two.valid, 1);
    EXPECT_EQ(two.used_frames, 1);
    const std::string on_one = run_on("cardlist", card(1));
    EXPECT_NE(on_one.find("tty: cardlist: 0 saves\n"), std::string::npos) << on_one;
    const std::string on_two = run_on("cardlist", card(2));
    EXPECT_NE(on_two.find("tty: cardlist: save " CARDSAVE_NAME "\n"), std::string::npos) << on_two;
    EXPECT_NE(on_two.find("tty: cardlist: 1 saves\n"), std::string::npos) << on_two;
}

}  // namespace

}  // namespace card_manager_product_test
