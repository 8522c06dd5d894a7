// The identity and solar panels drawn without a window: texts by source, the postal code saved by its
// Save button, the full-sun value shown, and the identity note.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "drawn_text_fixture.h"
#include "launcher/launcher_model.h"
#include "launcher/panels/identity_solar_panels.h"

namespace identity_solar_panels_test {

namespace {

class Panels : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        game_.system_name = "Game Boy Advance";
        game_.solar_offered = 1;
        game_.identity_offered = 1;
        game_.identity_data = "Shown to players in the lobby.";
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
    }
    std::function<void()> panel(void (*draw)(LauncherModel*, const LauncherTheme*)) {
        return [this, draw] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 600));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            draw(m_.get(), &theme_);
            ImGui::End();
        };
    }
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST(SolarFullSun, StoredValueOrTheDefault) {
    EXPECT_EQ(solar_full_sun_shown(0), 900);
    EXPECT_EQ(solar_full_sun_shown(-5), 900);
    EXPECT_EQ(solar_full_sun_shown(650), 650);
}

TEST_F(Panels, IdentityShowsTheNameFieldAndTheNote) {
    const std::string seen = frames(panel(panel_identity_draw), 3);
    for (const char* text : {"ONLINE", "Player name", "console default", "Shown to players in the lobby."}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
}

TEST_F(Panels, SolarRowsBySource) {
    m_->settings.solar_source = 1;
    m_->settings.solar_manual_step = 3;
    std::string seen = frames(panel(panel_solar_draw), 3);
    for (const char* text : {"SOLAR SENSOR", "Light source", "Live", "Fixed", "Level", "3 / 8"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "Postal code")) << "a fixed level needs nothing else";
    m_->settings.solar_source = 0;
    m_->settings.solar_full_sun = 0;
    seen = frames(panel(panel_solar_draw), 3);
    for (const char* text : {"Postal code", "(not set", "sensor stays dark)", "Country", "us", "Full sun", "900 W/m"}) {
        EXPECT_TRUE(shows(seen, text)) << text << "\n" << seen;
    }
    EXPECT_FALSE(shows(seen, "Level"));
}

}  // namespace

}  // namespace identity_solar_panels_test
