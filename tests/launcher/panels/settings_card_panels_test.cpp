// The settings-card panels drawn without a window: which optional panels the registry offers, and
// which cards keep the height the page gives them and which follow their content.
#include <gtest/gtest.h>
#include <imgui.h>

#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
#include "launcher/panels/settings_card_panels.h"
#include "launcher/window/ui_assets.h"

namespace settings_card_panels_test {

namespace {

class Cards : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        settings_cards_set_two_columns(true);
        game_.system_name = "Game Boy Advance";
    }
    void TearDown() override {
        settings_cards_set_two_columns(true);
        DrawnTextGui::TearDown();
    }
    void init() { launcher_model_init(m_.get(), nullptr, &game_, nullptr); }
    // The card's height when the page gives it a column 400 high.
    float card_height(void (*draw)(LauncherModel*, const LauncherTheme*)) {
        float height = 0.0f;
        seen_ = frames(
            [&] {
                ImGui::SetNextWindowPos(ImVec2(0, 0));
                ImGui::SetNextWindowSize(ImVec2(600, 800));
                ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
                ImGui::BeginChild("column", ImVec2(500, 400), false);
                draw(m_.get(), &theme_);
                height = ImGui::GetItemRectSize().y;
                ImGui::EndChild();
                ImGui::End();
            },
            3);
        return height;
    }
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
    std::string seen_;
};

TEST_F(Cards, OptionalPanelsAreOfferedByTheGameRecord) {
    struct Case {
        const char* what;
        void (*set)(ZorvLauncherCGameInfo&);
        const char* console;
        bool identity, input, system, solar;
    };
    const Case cases[] = {
        {"nothing offered", [](ZorvLauncherCGameInfo&) {}, "Game Boy Advance", false, false, false, false},
        {"identity", [](ZorvLauncherCGameInfo& g) { g.identity_offered = 1; }, "Game Boy Advance", true, false, false, false},
        {"solar", [](ZorvLauncherCGameInfo& g) { g.solar_offered = 1; }, "Game Boy Advance", false, false, false, true},
        {"virtual stylus", [](ZorvLauncherCGameInfo& g) { g.virtual_stylus_offered = 1; }, "Game Boy Advance", false, true, false,
         false},
        {"four players on the PS1", [](ZorvLauncherCGameInfo& g) { g.player_count = 4; }, "PLAYSTATION", false, true, false,
         false},
        {"four players elsewhere", [](ZorvLauncherCGameInfo& g) { g.player_count = 4; }, "Game Boy Advance", false, false, false,
         false},
        {"BIOS required", [](ZorvLauncherCGameInfo& g) { g.bios_required = 1; }, "Game Boy Advance", false, false, true, false},
    };
    for (const Case& c : cases) {
        game_ = ZorvLauncherCGameInfo{};
        game_.system_name = c.console;
        c.set(game_);
        m_ = std::make_unique<LauncherModel>();
        init();
        EXPECT_EQ(avail_identity(m_.get()), c.identity) << c.what;
        EXPECT_EQ(avail_input(m_.get()), c.input) << c.what;
        EXPECT_EQ(avail_system(m_.get()), c.system) << c.what;
        EXPECT_EQ(avail_solar(m_.get()), c.solar) << c.what;
        // The registry asks the same tests; the cards without one are always there.
        const struct {
            const char* id;
            bool shown;
        } rows[] = {{"identity", c.identity}, {"input", c.input}, {"system", c.system},
                    {"solar", c.solar},       {"video", true},    {"audio", true}};
        for (const auto& row : rows) {
            EXPECT_EQ(launcher_panel_available(launcher_panel_find(row.id), m_.get()) != 0, row.shown)
                << c.what << ": " << row.id;
        }
    }
    EXPECT_FALSE(avail_identity(nullptr));
    EXPECT_FALSE(avail_input(nullptr));
    EXPECT_FALSE(avail_system(nullptr));
    EXPECT_FALSE(avail_solar(nullptr));
}

TEST_F(Cards, RegistryDrawsTheCardsThroughTheirFrames) {
    EXPECT_EQ(launcher_panel_find("video")->draw, &panel_video_draw);
    EXPECT_EQ(launcher_panel_find("audio")->draw, &panel_audio_draw);
    EXPECT_EQ(launcher_panel_find("input")->draw, &panel_input_draw);
    EXPECT_EQ(launcher_panel_find("system")->draw, &panel_system_draw);
}

// A compact display card in two columns keeps the column's height; one needing more rows, or a page
// in one column, sizes it to its content.
TEST_F(Cards, VideoCardKeepsTheColumnHeightUnlessItMustGrow) {
    init();
    EXPECT_FALSE(video_panel_grows(m_.get()));
    EXPECT_FLOAT_EQ(card_height(panel_video_draw), 400.0f);
    EXPECT_TRUE(shows(seen_, "DISPLAY"));

    settings_cards_set_two_columns(false);
    EXPECT_TRUE(video_panel_grows(m_.get()));
    const float compact = card_height(panel_video_draw);
    EXPECT_GT(compact, 40.0f);
    EXPECT_LT(compact, 400.0f);

    settings_cards_set_two_columns(true);
    game_.vsync_offered = 1;
    game_.integer_scale_offered = 1;
    EXPECT_TRUE(video_panel_grows(m_.get()));
    const float grown = card_height(panel_video_draw);
    EXPECT_GT(grown, compact);
    EXPECT_LT(grown, 400.0f);
}

TEST_F(Cards, AudioCardGrowsWithItsOfferedRows) {
    struct Case {
        const char* what;
        void (*set)(ZorvLauncherCGameInfo&);
        bool grows;
    };
    const Case cases[] = {
        {"nothing offered", [](ZorvLauncherCGameInfo&) {}, false},
        {"high-quality SPU", [](ZorvLauncherCGameInfo& g) { g.spu_hq_offered = 1; }, true},
        {"languages", [](ZorvLauncherCGameInfo& g) { g.language_count = 2; }, true},
        {"audio lists", [](ZorvLauncherCGameInfo& g) { g.audio_list_count = 1; }, true},
    };
    init();
    for (const Case& c : cases) {
        game_ = ZorvLauncherCGameInfo{};
        c.set(game_);
        EXPECT_EQ(audio_panel_grows(m_.get()), c.grows) << c.what;
        settings_cards_set_two_columns(false);
        EXPECT_TRUE(audio_panel_grows(m_.get())) << c.what << " in one column";
        settings_cards_set_two_columns(true);
    }
    game_ = ZorvLauncherCGameInfo{};
    EXPECT_FLOAT_EQ(card_height(panel_audio_draw), 400.0f);
    EXPECT_TRUE(shows(seen_, "AUDIO"));
}

TEST_F(Cards, InputAndSystemCardsAlwaysFollowTheirContent) {
    game_.virtual_stylus_offered = 1;
    game_.bios_required = 1;
    init();
    for (auto draw : {panel_input_draw, panel_system_draw}) {
        const float height = card_height(draw);
        EXPECT_GT(height, 20.0f);
        EXPECT_LT(height, 400.0f);
    }
}

TEST_F(Cards, NoModelDrawsNothing) {
    for (auto draw : {panel_video_draw, panel_audio_draw, panel_input_draw, panel_system_draw}) {
        float height = -1.0f;
        const std::string text = frames(
            [&] {
                ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
                const float before = ImGui::GetCursorPosY();
                draw(nullptr, &theme_);
                height = ImGui::GetCursorPosY() - before;
                ImGui::End();
            },
            2);
        EXPECT_EQ(text, "") << "no text without a model";
        EXPECT_EQ(height, 0.0f) << "no item without a model";
    }
}

}  // namespace

}  // namespace settings_card_panels_test
