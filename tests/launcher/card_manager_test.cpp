// Memory Card Manager drafts on fixture cards in a temp folder: listing, copying and deleting
// saves, the revision checks, Save Card with its backups, and the close guard.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "launcher/memcard_format.h"
#include "launcher/ui_card_manager.h"
#include "launcher/ui_card_manager_state.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace card_manager_test {

namespace {

using testsupport::ScratchDir;
namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const std::string& path) {
    const std::string text = testsupport::read_text(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(testsupport::write_text(path, std::string(bytes.begin(), bytes.end())));
}

void seal(uint8_t* f) {
    uint8_t x = 0;
    for (int i = 0; i < 127; ++i) x ^= f[i];
    f[127] = x;
}

// Puts a save of `blocks` blocks named `name` at the given directory blocks of the card image.
void put_save(std::vector<uint8_t>& card, const std::vector<int>& at, const char* name, const char* title) {
    for (size_t i = 0; i < at.size(); ++i) {
        uint8_t* f = card.data() + at[i] * 128;
        std::memset(f, 0, 128);
        f[0] = i == 0 ? 0x51 : i + 1 == at.size() ? 0x53 : 0x52;
        if (i == 0) {
            const uint32_t size = static_cast<uint32_t>(at.size() * 8192);
            f[4] = size & 0xFF;
            f[5] = (size >> 8) & 0xFF;
            f[6] = (size >> 16) & 0xFF;
            std::snprintf(reinterpret_cast<char*>(f + 10), 21, "%s", name);
        }
        const uint16_t next = i + 1 < at.size() ? static_cast<uint16_t>(at[i + 1] - 1) : 0xFFFF;
        f[8] = next & 0xFF;
        f[9] = next >> 8;
        seal(f);
        uint8_t* block = card.data() + at[i] * 8192;
        std::memset(block, static_cast<int>(at[i]), 8192);
        if (i == 0) {
            block[0] = 'S';
            block[1] = 'C';
            block[2] = 0x12;
            block[3] = static_cast<uint8_t>(at.size());
            std::snprintf(reinterpret_cast<char*>(block + 4), 64, "%s", title);
        }
    }
}

class CardManager : public ::testing::Test {
protected:
    void SetUp() override {
        card_manager_ui::shutdown();
        for (int c = 0; c < 2; ++c) {
            path_[c] = dir_.file("card" + std::to_string(c + 1) + ".mcd");
            ASSERT_EQ(zorvui_memcard_format_file(path_[c].c_str()), 0);
        }
        std::vector<uint8_t> card = read_bytes(path_[0]);
        put_save(card, {1, 2}, "BESLES-12345QUARREL", "Quarrelmoor save");
        put_save(card, {3}, "BASLUS-00001OPTIONS", "Options");
        write_bytes(path_[0], card);
        ASSERT_EQ(card_manager_ui::load(0, path_[0].c_str()), 1);
        ASSERT_EQ(card_manager_ui::load(1, path_[1].c_str()), 1);
    }
    void TearDown() override { card_manager_ui::shutdown(); }
    std::vector<std::string> names(int card) {
        std::vector<std::string> out;
        for (const auto& s : card_manager_ui::saves(card)) out.push_back(s.file_name);
        return out;
    }

    ScratchDir dir_{"card-manager"};
    std::string path_[2];
};

TEST_F(CardManager, ListsTheSavesOfAFixtureCard) {
    const auto saves = card_manager_ui::saves(0);
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].file_name, "BESLES-12345QUARREL");
    EXPECT_EQ(saves[0].title, "Quarrelmoor save");
    EXPECT_EQ(saves[0].blocks, 2u);
    EXPECT_EQ(saves[0].size, 16384u);
    EXPECT_EQ(saves[0].icon_frames, 2u);
    EXPECT_EQ(saves[1].first_block, 3);
    EXPECT_TRUE(card_manager_ui::saves(1).empty());
    EXPECT_FALSE(card_manager_ui::dirty(0));
}

TEST_F(CardManager, ABadImageIsRefusedAndTheDraftKept) {
    const std::string bad = dir_.file("bad.mcd");
    ASSERT_TRUE(testsupport::write_text(bad, "not a card"));
    EXPECT_EQ(card_manager_ui::load(0, bad.c_str()), 0);
    EXPECT_NE(card_manager_ui::status().find("Not a PS1 memory card image"), std::string::npos);
    EXPECT_EQ(card_manager_ui::path(0), path_[0]);
    EXPECT_EQ(card_manager_ui::saves(0).size(), 2u);
}

TEST_F(CardManager, CopiesBetweenDraftsWithoutTouchingTheDisk) {
    const auto disk = read_bytes(path_[1]);
    const uint32_t before = card_manager_ui::revision(1);
    card_manager_ui::copy_save(0, 1, 1);
    EXPECT_EQ(names(1), std::vector<std::string>{"BESLES-12345QUARREL"});
    EXPECT_EQ(card_manager_ui::saves(1)[0].blocks, 2u);
    EXPECT_EQ(card_manager_ui::saves(1)[0].title, "Quarrelmoor save");
    EXPECT_TRUE(card_manager_ui::dirty(1));
    EXPECT_GT(card_manager_ui::revision(1), before);
    EXPECT_EQ(read_bytes(path_[1]), disk);
    EXPECT_THROW(card_manager_ui::copy_save(0, 1, 1), std::runtime_error) << "the name is already there";
    EXPECT_THROW(card_manager_ui::copy_save(0, 7, 1), std::runtime_error) << "no save starts at block 7";
}

TEST_F(CardManager, CopyNeedsEnoughFreeBlocks) {
    std::vector<uint8_t> full = read_bytes(path_[1]);
    put_save(full, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, "BISLPS-99999BIG", "Big");
    write_bytes(path_[1], full);
    ASSERT_EQ(card_manager_ui::load(1, path_[1].c_str()), 1);
    card_manager_ui::copy_save(0, 3, 1);  // one block fits
    try {
        card_manager_ui::copy_save(0, 1, 1);
        ADD_FAILURE() << "two blocks do not fit";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not enough free blocks on Memory Card 2.");
    }
}

TEST_F(CardManager, DeleteChecksTheRevision) {
    const uint32_t rev = card_manager_ui::revision(0);
    EXPECT_THROW(card_manager_ui::command(3, 0, 1, 0, "", true, rev + 1), std::runtime_error);
    EXPECT_EQ(card_manager_ui::saves(0).size(), 2u);
    card_manager_ui::command(3, 0, 1, 0, "", true, rev);
    EXPECT_EQ(names(0), std::vector<std::string>{"BASLUS-00001OPTIONS"});
    EXPECT_TRUE(card_manager_ui::dirty(0));
    card_manager_ui::command(1, 0, 0, 0, "", false, 0);  // reload from disk
    EXPECT_EQ(card_manager_ui::saves(0).size(), 2u);
    EXPECT_FALSE(card_manager_ui::dirty(0));
}

TEST_F(CardManager, SaveCardNeedsBackupsAndKeepsThem) {
    card_manager_ui::command(3, 0, 3, 0, "", true, card_manager_ui::revision(0));
    const auto original = read_bytes(path_[0]);
    EXPECT_EQ(card_manager_ui::save_now(0, ""), 0);
    EXPECT_EQ(card_manager_ui::status(), "Choose two backup locations before saving.");
    EXPECT_EQ(read_bytes(path_[0]), original);

    const fs::path a = dir_.path() / "backup-a";
    const fs::path b = dir_.path() / "backup-b";
    fs::create_directories(a);
    fs::create_directories(b);
    card_manager_ui::set_backup_folder(0, a.string());
    card_manager_ui::set_backup_folder(1, b.string());
    ASSERT_EQ(card_manager_ui::save_now(0, ""), 1) << card_manager_ui::status();
    EXPECT_FALSE(card_manager_ui::dirty(0));
    for (const fs::path& folder : {a, b}) {
        std::vector<fs::path> kept{fs::directory_iterator(folder), fs::directory_iterator()};
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(read_bytes(kept[0].string()), original) << "the disk card before the write";
    }
    ASSERT_EQ(card_manager_ui::load(0, path_[0].c_str()), 1);
    EXPECT_EQ(names(0), std::vector<std::string>{"BESLES-12345QUARREL"}) << "the draft reached the disk";

    EXPECT_EQ(card_manager_ui::save_now(0, path_[1].c_str()), 0) << "an existing Save As target";
    const std::string copy = dir_.file("copy.mcd");
    EXPECT_EQ(card_manager_ui::save_now(0, copy.c_str()), 1);
    EXPECT_EQ(card_manager_ui::path(0), copy);
}

TEST_F(CardManager, ClosingTheLauncherWithADirtyCardAsksFirst) {
    EXPECT_FALSE(card_manager_ui::intercept_close()) << "nothing unsaved";
    card_manager_ui::copy_save(0, 3, 1);
    ASSERT_TRUE(card_manager_ui::intercept_close());
    EXPECT_TRUE(card_manager_ui::is_open());
    EXPECT_EQ(card_manager_ui::state().unsaved_card, 1) << "names Memory Card 2";
    EXPECT_FALSE(card_manager_ui::take_quit_request());
    card_manager_ui::command(1, 1, 0, 0, "", false, 0);  // Discard Changes
    card_manager_ui::continue_guard();
    EXPECT_TRUE(card_manager_ui::take_quit_request());
    EXPECT_FALSE(card_manager_ui::is_open());
}

TEST_F(CardManager, ACardFileChoiceEndsWithoutAWritableService) {
    bool ran = false;
    card_manager_ui::pick(1, 0, "", [&ran](const std::string&) { ran = true; });
    card_manager_ui::consume_pending_choice();
    EXPECT_FALSE(ran);
    EXPECT_EQ(card_manager_ui::status(), "No writable card service is available on this platform.");
}

TEST_F(CardManager, SaveRefusedWhenTheDraftChangedAfterTheConfirmationOpened) {
    card_manager_ui::copy_save(0, 3, 1);
    const auto disk = read_bytes(path_[1]);
    card_manager_ui::State& s = card_manager_ui::state();
    s.save.set = true;
    s.save.card = 1;
    s.save.revision = card_manager_ui::revision(1);
    card_manager_ui::copy_save(0, 1, 1);  // edited while the prompt is open
    card_manager_ui::confirm_save();
    EXPECT_EQ(card_manager_ui::status(), "Draft changed after confirmation was opened; review and save again.");
    EXPECT_EQ(read_bytes(path_[1]), disk);
}

TEST_F(CardManager, DeletePromptActions) {
    card_manager_ui::State& s = card_manager_ui::state();
    s.remove.set = true;
    s.remove.card = 0;
    s.remove.save = 1;
    s.remove.revision = card_manager_ui::revision(0) + 1;
    card_manager_ui::confirm_delete();
    EXPECT_EQ(card_manager_ui::status(), "Save selection changed; select it again");
    EXPECT_EQ(card_manager_ui::saves(0).size(), 2u);
    s.remove.revision = card_manager_ui::revision(0);
    card_manager_ui::confirm_delete();
    EXPECT_EQ(card_manager_ui::status(), "Save removed from the draft. Use Save Card to write changes.");
    EXPECT_EQ(names(0), std::vector<std::string>{"BASLUS-00001OPTIONS"});
}

TEST_F(CardManager, DiscardChangesClosesTheLauncherItWasAskedToClose) {
    card_manager_ui::command(3, 0, 1, 0, "", true, card_manager_ui::revision(0));
    ASSERT_TRUE(card_manager_ui::intercept_close());
    EXPECT_EQ(card_manager_ui::state().unsaved_card, 0) << "names Memory Card 1";
    card_manager_ui::discard_changes();
    EXPECT_EQ(card_manager_ui::saves(0).size(), 2u) << "the disk card again";
    EXPECT_TRUE(card_manager_ui::take_quit_request());
}

// The window drawn by a GUI context without a screen: its size on small and large displays (the
// default 13-pixel font makes the unit 13/16, so 1,280 x 840 units are 1,040 x 682 pixels).
TEST_F(CardManager, WindowFitsTheDisplay) {
    struct Case {
        float w, h, out_w, out_h;
    };
    for (const Case& c : {Case{800, 600, 776, 576}, Case{1920, 1200, 1040, 682}}) {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(c.w, c.h);
        unsigned char* pixels = nullptr;
        int tw = 0;
        int th = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &tw, &th);
        card_manager_ui::open();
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

namespace {
int s_destroyed = 0;
int s_instance = 0;
void* create_ok() { return &s_instance; }
void* create_none() { return nullptr; }
void destroy(void* instance) {
    if (instance == &s_instance) ++s_destroyed;
}
}  // namespace

TEST_F(CardManager, StartingTheServiceResetsTheManagerAndShutdownReleasesTheInstance) {
    ZorvLauncherCCardService service{1, create_ok, destroy, nullptr, nullptr, nullptr};
    s_destroyed = 0;
    ASSERT_EQ(card_manager_ui::load(0, path_[0].c_str()), 1);
    card_manager_ui::open();
    ASSERT_TRUE(card_manager_ui::start_service(&service));
    EXPECT_FALSE(card_manager_ui::is_open());
    EXPECT_EQ(card_manager_ui::path(0), "");
    EXPECT_EQ(card_manager_ui::status(), "");
    ASSERT_TRUE(card_manager_ui::start_service(&service));  // the previous instance goes first
    EXPECT_EQ(s_destroyed, 1);
    card_manager_ui::shutdown();
    EXPECT_EQ(s_destroyed, 2);
    service.create = create_none;
    EXPECT_FALSE(card_manager_ui::start_service(&service));
    EXPECT_EQ(card_manager_ui::status(), "Cannot create card service");
    card_manager_ui::shutdown();
    EXPECT_EQ(s_destroyed, 2);
}

}  // namespace card_manager_test
