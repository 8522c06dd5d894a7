// Transfer-accessory cards drawn without a window: the card grid, the caption, a cartridge whose
// inspection failed, Remove keeping the adapter plugged, the default battery save and the combo.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"
#include "launcher/setup/transfer_accessory.h"
#include "launcher/transfer_accessory_cards/pak_cards.h"

namespace pak_cards_test {

namespace {

TEST(PakGrid, ColumnsOfAtLeast300) {
    struct Case {
        int cards;
        float width;
        int columns;
        float card;
    } cases[] = {{4, 800.0f, 2, 392.0f}, {1, 800.0f, 1, 800.0f}, {3, 1000.0f, 3, (1000.0f - 32.0f) / 3.0f},
                 {2, 250.0f, 1, 250.0f}};
    for (const Case& c : cases) {
        const PakGrid g = pak_grid(c.cards, c.width, 16.0f);
        EXPECT_EQ(g.columns, c.columns) << c.cards << " in " << c.width;
        EXPECT_FLOAT_EQ(g.card_width, c.card) << c.cards << " in " << c.width;
    }
}

bool s_inspect_ok = false;
int inspect(const char*, const char*, void* out) {
    if (!s_inspect_ok) return 0;
    TpakCartridgeInfo info{};
    std::strcpy(info.title, "POCKET QUARREL");
    std::strcpy(info.save_name, "Quarrel save");
    std::strcpy(info.id, "QRL1");
    info.colour = 2;
    std::memcpy(out, &info, sizeof info);
    return 1;
}

class PakCards : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        s_inspect_ok = false;
        game_.system_name = "Nintendo 64";
        game_.player_count = 2;
        game_.accessory_ports = 2;
        game_.tpak_inspect = inspect;
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        ASSERT_EQ(launcher_model_pak_ports(m_.get()), 2);
        if (launcher_model_tpak_enabled(m_.get(), 1) == 0) launcher_model_toggle_tpak(m_.get(), 1);
    }
    std::function<void()> card() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 500));
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_pak_card(m_.get(), &theme_, 1, 460.0f);
            ImGui::End();
        };
    }
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(PakCards, EmptyThenACartridgeThenRemoved) {
    std::string seen = frames(card(), 3);
    for (const char* text : {"PLAYER 2 - TRANSFER PAK", "Empty", "No cartridge", "Insert cartridge..."}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "Battery save"));
    // Inspection failed: the file name and no save data.
    launcher_model_set_tpak_rom(m_.get(), 1, "/carts/pocket.gbc");
    seen = frames(card(), 3);
    for (const char* text : {"pocket.gbc", "No save data", "Change cartridge...", "Remove", "Battery save",
                             "Default (runtime chooses)", "Browse save...", "Use default"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    // Inspected: the cartridge's title, save name and ID.
    s_inspect_ok = true;
    launcher_model_set_tpak_rom(m_.get(), 1, "/carts/pocket.gbc");
    seen = frames(card(), 3);
    EXPECT_TRUE(shows(seen, "POCKET QUARREL")) << seen;
    EXPECT_TRUE(shows(seen, "Quarrel save")) << seen;
    EXPECT_TRUE(shows(seen, "ID QRL1")) << seen;
    launcher_model_set_tpak_save(m_.get(), 1, "/carts/pocket.srm");
    seen = frames(card(), 3);
    EXPECT_TRUE(shows(seen, "pocket.srm")) << seen;
    press(card(), "Use default");
    EXPECT_STREQ(m_->settings.tpak_save[1], "");
    press(card(), "Remove");
    EXPECT_STREQ(m_->settings.tpak_rom[1], "");
    EXPECT_EQ(launcher_model_tpak_enabled(m_.get(), 1), 1) << "the adapter stays plugged";
    EXPECT_TRUE(shows(frames(card(), 3), "Insert cartridge..."));
}

TEST_F(PakCards, CaptionOfAnUnpluggedPort) {
    launcher_model_toggle_tpak(m_.get(), 1);
    ASSERT_EQ(launcher_model_tpak_enabled(m_.get(), 1), 0);
    const std::string seen = frames(card(), 3);
    EXPECT_TRUE(shows(seen, "PLAYER 2 - NONE")) << seen;
    EXPECT_FALSE(shows(seen, "Insert cartridge")) << seen;
}

}  // namespace

}  // namespace pak_cards_test
