// The DISPLAY card's supersampling, antialiasing and movie-filter rows drawn without a window: each
// row shows only when the game offers it, its button cycles the setting, and without antialiasing
// the movie filter is held at hard pixels.
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/launcher/model/drawn_text_fixture.h"
#include "launcher/model/launcher_model.h"
#include "launcher/settings_pages/display_page.h"

namespace display_card_rows_test {

namespace {

const char* const kResolutionLabels[2] = {"Native", "2x native"};
const int32_t kResolutionValues[2] = {1, 2};

class DisplayCardRows : public launcher_drawn_text::DrawnTextGui {
protected:
    void SetUp() override {
        DrawnTextGui::SetUp();
        game_.system_name = "SUPER NINTENDO";
        game_.window_size_offered = 1;  // the full layout, without the window-scale combo's "1x".."6x"
    }
    void init() { launcher_model_init(m_.get(), nullptr, &game_, nullptr); }
    std::function<void()> card() {
        return [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(700, 880));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration);
            draw_display_controls(m_.get(), &theme_);
            ImGui::End();
        };
    }
    std::string draw() { return frames(card(), 3); }
    // Whether the drawn runs hold `runs` ("|label|value|") one after another.
    static bool drawn(const std::string& seen, const std::string& runs) {
        return (seen + "|").find(squeeze(runs)) != std::string::npos;
    }

    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(DisplayCardRows, EachRowShowsOnlyWhenOffered) {
    struct Case {
        const char* what;
        bool antialiasing, supersampling, resolution_list;
        bool shows_antialiasing, shows_supersampling, shows_resolution;
    };
    const Case cases[] = {
        {"nothing offered", false, false, false, false, false, false},
        {"antialiasing", true, false, false, true, false, false},
        {"supersampling", false, true, false, false, true, false},
        {"supersampling beside a resolution list", false, true, true, false, false, true},
        {"both", true, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        game_.antialiasing_offered = c.antialiasing ? 1 : 0;
        game_.supersampling_offered = c.supersampling ? 1 : 0;
        game_.internal_resolution_offered = c.resolution_list ? 1 : 0;
        game_.internal_resolution_labels = c.resolution_list ? kResolutionLabels : nullptr;
        game_.internal_resolution_values = c.resolution_list ? kResolutionValues : nullptr;
        game_.internal_resolution_count = c.resolution_list ? 2 : 0;
        m_ = std::make_unique<LauncherModel>();
        init();
        const std::string seen = draw();
        EXPECT_EQ(drawn(seen, "|Antialiasing|"), c.shows_antialiasing) << c.what << ": " << seen;
        EXPECT_EQ(drawn(seen, "|Supersampling|"), c.shows_supersampling) << c.what << ": " << seen;
        EXPECT_EQ(drawn(seen, "|Internal resolution|"), c.shows_resolution) << c.what << ": " << seen;
    }
}

TEST_F(DisplayCardRows, AnOfferAloneGivesTheFullLayout) {
    game_.window_size_offered = 0;
    for (int32_t ZorvLauncherCGameInfo::*flag :
         {&ZorvLauncherCGameInfo::antialiasing_offered, &ZorvLauncherCGameInfo::supersampling_offered}) {
        ZorvLauncherCGameInfo game = game_;
        game.*flag = 1;
        auto m = std::make_unique<LauncherModel>();
        launcher_model_init(m.get(), nullptr, &game, nullptr);
        EXPECT_TRUE(display_card_full_layout(m.get()));
        EXPECT_TRUE(video_card_grows(m.get()));
    }
}

TEST_F(DisplayCardRows, TheButtonsCycleTheirSettings) {
    game_.antialiasing_offered = 1;
    init();
    m_->settings.msaa = 4;
    ASSERT_TRUE(drawn(draw(), "|Antialiasing|4x|"));
    press(card(), "4x");
    EXPECT_EQ(m_->settings.msaa, 8);
    EXPECT_TRUE(drawn(draw(), "|Antialiasing|8x|"));

    game_.antialiasing_offered = 0;
    game_.supersampling_offered = 1;
    m_ = std::make_unique<LauncherModel>();
    init();
    m_->settings.supersampling = 2;
    ASSERT_TRUE(drawn(draw(), "|Supersampling|2x|"));
    press(card(), "2x");
    EXPECT_EQ(m_->settings.supersampling, 3);
    EXPECT_TRUE(drawn(draw(), "|Supersampling|3x|"));
}

TEST_F(DisplayCardRows, WithoutAntialiasingMoviesKeepHardPixels) {
    game_.fmv_filter_offered = 1;
    game_.antialiasing_offered = 1;
    init();
    m_->settings.fmv_filter = 4;  // "Bicubic"
    m_->settings.msaa = 0;
    const std::string seen = draw();
    EXPECT_TRUE(drawn(seen, "|FMV filtering|Nearest|")) << seen;
    EXPECT_FALSE(shows(seen, "Bicubic"));
    press(card(), "Nearest");
    EXPECT_EQ(m_->settings.fmv_filter, 4) << "the disabled button changes nothing";
    EXPECT_TRUE(shows(frames(card(), 3, place_of("Nearest")),
                      "Antialiasing is off, so video is presented with hard pixels."));

    m_->settings.msaa = 2;
    const std::string smooth = draw();
    EXPECT_TRUE(drawn(smooth, "|FMV filtering|Bicubic|")) << smooth;
    press(card(), "Bicubic");
    EXPECT_EQ(m_->settings.fmv_filter, 1);

    // A game without antialiasing leaves the movie filter free.
    game_.antialiasing_offered = 0;
    m_ = std::make_unique<LauncherModel>();
    init();
    m_->settings.fmv_filter = 4;
    EXPECT_TRUE(drawn(draw(), "|FMV filtering|Bicubic|"));
}

}  // namespace

}  // namespace display_card_rows_test
