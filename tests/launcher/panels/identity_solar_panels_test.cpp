// The identity and solar panels drawn without a window: texts by source, the postal code saved by its
// Save button, the full-sun value shown, and the identity note.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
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

// Enter in the postal-code field saves it as the Save button does; Cancel keeps the stored code.
TEST_F(Panels, EnterInThePostalCodeFieldSavesIt) {
    m_->settings.solar_source = 0;
    std::snprintf(m_->settings.solar_zip, sizeof m_->settings.solar_zip, "12345");
    const auto draw = panel(panel_solar_draw);
    frames(draw, 3);
    press(draw, "Edit");
    std::string seen = frames(draw, 2);
    EXPECT_TRUE(shows(seen, "Save")) << seen;
    press(draw, "12345");  // into the field
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_End] = 1;
    io.KeyMap[ImGuiKey_Enter] = 2;
    const auto key = [&](ImGuiKey k) {
        io.KeysDown[io.KeyMap[k]] = true;
        frames(draw, 1, ImVec2(-1, -1));
        io.KeysDown[io.KeyMap[k]] = false;
        frames(draw, 1, ImVec2(-1, -1));
    };
    key(ImGuiKey_End);
    io.AddInputCharacter('9');
    frames(draw, 1, ImVec2(-1, -1));
    key(ImGuiKey_Enter);
    EXPECT_STREQ(m_->settings.solar_zip, "123459");
    seen = frames(draw, 2);
    EXPECT_FALSE(shows(seen, "Save")) << "editing ended\n" << seen;

    press(draw, "Edit");
    frames(draw, 2);
    press(draw, "Cancel");
    seen = frames(draw, 2);
    EXPECT_FALSE(shows(seen, "Save")) << seen;
    EXPECT_STREQ(m_->settings.solar_zip, "123459");
}

TEST_F(Panels, MovingTheFullSunSliderStoresTheValue) {
    m_->settings.solar_source = 0;
    m_->settings.solar_full_sun = 0;
    const auto draw = panel(panel_solar_draw);
    frames(draw, 3);
    press(draw, "900 W/m");
    EXPECT_GE(m_->settings.solar_full_sun, 300);
    EXPECT_LE(m_->settings.solar_full_sun, 1200);
}

}  // namespace

}  // namespace identity_solar_panels_test
