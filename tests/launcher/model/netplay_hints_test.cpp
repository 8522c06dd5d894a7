// The settings page's hints speak of netplay only where the build offers it for the game: the
// multitap rows' tooltips with and without netplay.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
#include "launcher/settings_pages/system_page.h"

namespace netplay_hints_test {

namespace {

class NetplayHints : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        game_.system_name = "PLAYSTATION";
        game_.player_count = 4;  // the multitap rows show
    }
    std::function<void()> card() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 880));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_input_controls(m_.get(), &theme_);
            ImGui::End();
        };
    }
    // The texts with the mouse resting on `label` past the tooltip's delay.
    std::string hovering(const char* label) {
        frames(card(), 2);
        return frames(card(), 60, place_of(label));
    }

    ZorvLauncherCGameInfo game_{};
    void* netplay_slots_[64] = {};  // an operations table whose slots this test never calls
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(NetplayHints, TheMultitapTooltipsNameNetplayOnlyWhereItIsOffered) {
    const struct {
        const char* what;
        bool enabled, table, offered;
    } cases[] = {
        {"no netplay in the build", false, false, false},
        {"the switch without the library's table", true, false, false},
        {"a table the game leaves off", false, true, false},
        {"netplay offered", true, true, true},
    };
    const struct {
        const char* label;
        const char* hint;
        const char* netplay;
    } rows[] = {
        {"Multitap", "Enable SCPH-1070 multitap for 3+ player seats.", "Netplay lobbies with 3 or more players"},
        {"Multitap analog (hack)", "Allow DualShock sticks on multitap tap seats", "Netplay hosts can enforce this"},
    };
    for (const auto& c : cases) {
        game_.netplay_enabled = c.enabled ? 1 : 0;
        game_.netplay = c.table ? reinterpret_cast<const ZorvLauncherCNetplayCallbacks*>(netplay_slots_) : nullptr;
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        EXPECT_EQ(launcher_model_netplay_offered(m_.get()), c.offered ? 1 : 0) << c.what;
        for (const auto& row : rows) {
            const std::string seen = hovering(row.label);
            EXPECT_TRUE(shows(seen, row.hint)) << c.what << ": " << row.label << "\n" << seen;
            EXPECT_EQ(shows(seen, row.netplay), c.offered) << c.what << ": " << row.label << "\n" << seen;
        }
    }
}

}  // namespace

}  // namespace netplay_hints_test
