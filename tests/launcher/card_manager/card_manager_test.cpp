// Memory Card Manager over the product's card service on fixture cards: the views it copies back,
// copy and delete with their prompts and revision checks, the close guard, card file dialogs, fit
// and the window's size.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/gui_context.h"
#include "tests/launcher/model/card_fixture.h"
#include "launcher/card_manager/card_manager.h"
#include "launcher/card_manager/card_records.h"
#include "launcher/card_manager/card_service.h"
#include "support/scratch_dir.h"

namespace card_manager_test {

namespace {

namespace fs = std::filesystem;
using card_fixture::read_bytes;

class CardManager : public ::testing::Test {
protected:
    void SetUp() override {
        card_manager_ui::shutdown();
        for (int c = 0; c < 2; ++c) path_[c] = dir_.file("card" + std::to_string(c + 1) + ".mcd");
        ASSERT_TRUE(card_fixture::write_two_cards(path_[0], path_[1]));
        ASSERT_TRUE(card_manager_ui::open_manager(psx_card_service(), path_[0].c_str(), path_[1].c_str()));
    }
    void TearDown() override { card_manager_ui::shutdown(); }
    card_manager_ui::State& s() { return card_manager_ui::state(); }
    cardview::View& v(int card) { return s().views[card]; }
    std::vector<std::string> names(int card) {
        std::vector<std::string> out;
        for (const auto& save : v(card).card.saves) out.push_back(save.file_name);
        return out;
    }
    void set_backups() {
        fs::create_directories(dir_.path() / "a");
        fs::create_directories(dir_.path() / "b");
        card_manager_ui::set_backup_folder(0, dir_.file("a"));
        card_manager_ui::set_backup_folder(1, dir_.file("b"));
    }

    testsupport::ScratchDir dir_{"card-manager"};
    std::string path_[2];
};

TEST_F(CardManager, OpeningLoadsBothCardsIntoViews) {
    EXPECT_TRUE(card_manager_ui::is_open());
    EXPECT_EQ(v(0).path, path_[0]);
    EXPECT_TRUE(v(0).loaded);
    EXPECT_TRUE(v(0).writable);
    EXPECT_FALSE(v(0).read_only);
    EXPECT_EQ(names(0), (std::vector<std::string>{"BESLES-12345QUARREL", "BASLUS-00001OPTIONS"}));
    EXPECT_EQ(v(0).card.saves[0].blocks.size(), 2u);
    EXPECT_EQ(v(0).card.saves[0].icon_frames.size(), 2u);
    EXPECT_TRUE(v(0).card.messages.empty()) << "an empty message adds no line";
    const bool used[15] = {true, true, true};
    for (int i = 0; i < 15; ++i) EXPECT_EQ(v(0).card.blocks_used[i], used[i]) << i;
    EXPECT_EQ(v(0).card.free_blocks, 12);
    EXPECT_TRUE(v(1).card.saves.empty());
    EXPECT_EQ(v(0).selected, -1);
}

TEST_F(CardManager, ACardThatCannotBeOpenedShowsWhyInItsPane) {
    card_manager_ui::shutdown();
    const std::string missing = dir_.file("missing.mcd");
    ASSERT_TRUE(card_manager_ui::open_manager(psx_card_service(), path_[0].c_str(), missing.c_str()));
    EXPECT_FALSE(v(1).loaded);
    EXPECT_EQ(v(1).path, missing);
    EXPECT_NE(v(1).unavailable.find("Cannot read " + missing), std::string::npos) << v(1).unavailable;
    EXPECT_EQ(s().status, v(1).unavailable);
    EXPECT_FALSE(card_manager_ui::load(0, missing)) << "a loaded card keeps its draft";
    EXPECT_TRUE(v(0).unavailable.empty());
    EXPECT_EQ(v(0).path, path_[0]);
}

TEST_F(CardManager, CopySelectedCopiesIntoTheOtherDraft) {
    v(0).selected = 0;
    card_manager_ui::copy_selected(0);
    EXPECT_EQ(s().status, "Save copied to the other card draft. Use Save Card to write it.");
    EXPECT_EQ(names(1), std::vector<std::string>{"BESLES-12345QUARREL"});
    EXPECT_TRUE(v(1).dirty);
    card_manager_ui::copy_entry(cardview::Drag{0, 0, v(0).revision}, 1);
    EXPECT_EQ(s().status, "Memory Card 2 already holds BESLES-12345QUARREL.");
    card_manager_ui::copy_entry(cardview::Drag{0, 1, v(0).revision + 7}, 1);
    EXPECT_EQ(s().status, "The card changed since this save was chosen; select it again.");
}

TEST_F(CardManager, CopyToACardSlotWithoutACardOpensItFirst) {
    card_manager_ui::shutdown();
    ASSERT_TRUE(card_manager_ui::open_manager(psx_card_service(), path_[0].c_str(), ""));
    ASSERT_FALSE(v(1).loaded);
    v(0).selected = 1;
    card_manager_ui::copy_selected(0);
    ASSERT_TRUE(s().picker.pending) << "the open dialog for Memory Card 2";
    EXPECT_EQ(s().picker.kind, cardpicker::OpenCard);
    s().picker.completion(path_[1]);
    EXPECT_EQ(names(1), std::vector<std::string>{"BASLUS-00001OPTIONS"}) << "copied once the card was open";
    EXPECT_THROW(card_manager_ui::pick(cardpicker::ImportSave, "", nullptr), std::runtime_error);
}

TEST_F(CardManager, DeletePromptChecksTheRevisionAndTheSelectionFollows) {
    card_manager_ui::request_delete(0);
    EXPECT_FALSE(s().remove.open) << "nothing selected";
    v(0).selected = 1;
    card_manager_ui::request_delete(0);
    ASSERT_TRUE(s().remove.open);
    EXPECT_EQ(s().remove.file_name, "BASLUS-00001OPTIONS");
    card_manager_ui::copy_entry(cardview::Drag{1, 0, 0}, 0);  // refused: nothing changes
    s().remove.revision += 1;
    card_manager_ui::confirm_delete();
    EXPECT_EQ(s().status, "Save selection changed; select it again");
    EXPECT_EQ(names(0).size(), 2u);
    card_manager_ui::request_delete(0);
    card_manager_ui::confirm_delete();
    EXPECT_EQ(s().status, "Save removed from the draft. Use Save Card to write changes.");
    EXPECT_EQ(names(0), std::vector<std::string>{"BESLES-12345QUARREL"});
    EXPECT_EQ(v(0).selected, -1) << "beyond the end after the delete";
    EXPECT_FALSE(s().remove.open);
}

TEST_F(CardManager, SavePromptSavesOnlyTheDraftItWasOpenedFor) {
    set_backups();
    v(0).selected = 1;
    card_manager_ui::copy_selected(0);
    card_manager_ui::request_save(1, false);
    ASSERT_TRUE(s().save.open);
    v(0).selected = 0;
    card_manager_ui::copy_selected(0);  // edited while the prompt is open
    const auto disk = read_bytes(path_[1]);
    card_manager_ui::confirm_save();
    EXPECT_EQ(s().status, "Draft changed after confirmation was opened; review and save again.");
    EXPECT_EQ(read_bytes(path_[1]), disk);
    card_manager_ui::request_save(1, false);
    card_manager_ui::confirm_save();
    EXPECT_EQ(s().status, "Memory Card 2 saved. Backups verified.");
    EXPECT_FALSE(v(1).dirty);
    MemcardSummary summary{};
    ASSERT_EQ(memcard_summary_path(path_[1].c_str(), &summary), 0);
    EXPECT_EQ(summary.valid, 1);
    EXPECT_EQ(summary.used_frames, 3);
}

TEST_F(CardManager, RefreshOfAChangedCardAsksAndKeepEditingLeavesEverything) {
    card_manager_ui::request_replace(1, card_manager_ui::Refresh, path_[1], nullptr);
    EXPECT_EQ(s().guard.action, 0) << "a clean card reloads at once";
    v(0).selected = 0;
    card_manager_ui::copy_selected(0);
    card_manager_ui::request_replace(1, card_manager_ui::Refresh, path_[1], nullptr);
    EXPECT_EQ(s().guard.action, card_manager_ui::Refresh);
    card_manager_ui::keep_editing();
    EXPECT_EQ(s().guard.action, 0);
    EXPECT_TRUE(v(1).dirty);
    EXPECT_EQ(names(1).size(), 1u);
}

TEST_F(CardManager, ClosingWithTwoChangedDraftsAsksForEachInTurn) {
    v(0).selected = 0;
    card_manager_ui::copy_selected(0);
    card_manager_ui::request_delete(0);
    card_manager_ui::confirm_delete();
    ASSERT_TRUE(v(0).dirty && v(1).dirty);
    EXPECT_TRUE(card_manager_ui::intercept_close());
    EXPECT_EQ(s().guard.action, 4);
    EXPECT_EQ(s().guard.card, 0) << "Memory Card 1 first";
    card_manager_ui::discard_changes();
    EXPECT_EQ(s().guard.card, 1);
    EXPECT_TRUE(card_manager_ui::is_open());
    EXPECT_FALSE(card_manager_ui::take_quit_request());
    card_manager_ui::discard_changes();
    EXPECT_FALSE(card_manager_ui::is_open());
    EXPECT_TRUE(card_manager_ui::take_quit_request());
    EXPECT_FALSE(card_manager_ui::intercept_close()) << "nothing unsaved";
}

TEST_F(CardManager, RequestsWithoutAnInstanceFail) {
    card_manager_ui::shutdown();
    EXPECT_THROW(card_manager_ui::command(ZORV_CARD_OPEN, 0, 0, 0, path_[0], 0), std::runtime_error);
    EXPECT_FALSE(card_manager_ui::load(0, path_[0]));
    EXPECT_EQ(s().status, "No card service");
    ZorvLauncherCCardService none{1, [] { return static_cast<void*>(nullptr); }, nullptr, nullptr, nullptr, nullptr};
    EXPECT_FALSE(card_manager_ui::open_manager(&none, "", ""));
    EXPECT_EQ(s().status, "Cannot create card service");
    EXPECT_FALSE(card_manager_ui::is_open());
}

// A GUI context without a screen, for fit and the window's size.
class Gui {
public:
    explicit Gui(ImVec2 display) {
        testsupport::create_gui_context(display);
        ImGui::NewFrame();
    }
    ~Gui() {
        ImGui::Render();
        ImGui::DestroyContext();
    }
};

TEST(CardManagerFit, ShortensByWholeCharacters) {
    Gui gui(ImVec2(800, 600));
    const float three = ImGui::CalcTextSize("Mem...").x;
    EXPECT_EQ(card_manager_ui::fit("Memory Card", 1000.0f), "Memory Card");
    EXPECT_EQ(card_manager_ui::fit("Memory Card", three), "Mem...");
    EXPECT_EQ(card_manager_ui::fit("Memory Card", ImGui::CalcTextSize("Memo...").x - 0.5f), "Mem...");
    EXPECT_EQ(card_manager_ui::fit("Memory Card", 1.0f), "...");
    EXPECT_EQ(card_manager_ui::fit("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 1.0f), "...") << "no broken UTF-8 left";
}

// The default 13-pixel font makes the unit 13/16, so 1,280 x 840 units are 1,040 x 682 pixels.
TEST_F(CardManager, WindowFitsTheDisplay) {
    struct Case {
        float w, h, out_w, out_h;
    };
    for (const Case& c : {Case{800, 600, 776, 576}, Case{1920, 1200, 1040, 682}}) {
        testsupport::create_gui_context(ImVec2(c.w, c.h));
        for (int frame = 0; frame < 3; ++frame) {
            ImGui::NewFrame();
            card_manager_ui::draw(nullptr);
            ImGui::Render();
        }
        const ImGuiWindow* window = ImGui::FindWindowByName("Memory Card Manager");
        ASSERT_NE(window, nullptr);
        EXPECT_FLOAT_EQ(window->Size.x, c.out_w) << c.w;
        EXPECT_FLOAT_EQ(window->Size.y, c.out_h) << c.w;
        ImGui::DestroyContext();
    }
}

}  // namespace

}  // namespace card_manager_test
