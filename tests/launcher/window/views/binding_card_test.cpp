// The binding card's layout and duplicate-key rules as plain tables: columns by width, and which
// key slots are drawn yellow with the other buttons their tooltip names.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "launcher/model/launcher_model.h"
#include "launcher/model/system_profiles.h"
#include "launcher/window/views/ui_cfg_cards.h"

namespace binding_card_test {

namespace {

TEST(BindingCardLayout, ColumnsFollowTheWidth) {
    // Cells 6 pixels apart: n cells need n x cell - 6 pixels; one column at least, three at most.
    const struct {
        float available;
        float cell;
        int columns;
    } cases[] = {{100, 356, 1},  {705, 356, 1},  {706, 356, 2}, {1061, 356, 2},
                 {1062, 356, 3}, {3000, 356, 3}, {0, 246, 1},   {486, 246, 2}};
    for (const auto& c : cases) EXPECT_EQ(cfg_binds_columns(c.available, c.cell), c.columns) << c.available;
}

class BindingCardTwins : public ::testing::Test {
protected:
    void SetUp() override {
        game_.system_name = "PLAYSTATION";
        launcher_model_init(m_.get(), nullptr, &game_, nullptr);
        for (auto& player : m_->bind_labels) {
            for (auto& button : player) {
                std::snprintf(button[0], 32, "(unbound)");
                std::snprintf(button[2], 32, "(unbound)");
            }
        }
    }
    void put(int button, int slot, const char* text, int player = 0) {
        std::snprintf(m_->bind_labels[player][button][slot == 0 ? 0 : 2], 32, "%s", text);
    }

    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> m_ = std::make_unique<LauncherModel>();
};

TEST_F(BindingCardTwins, AKeyOnTwoButtonsMarksBothAndNamesTheOther) {
    put(6, 0, "X");  // Cross primary
    put(5, 1, "X");  // Circle alternate
    put(7, 0, "S");
    char others[160];
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 6, 0, others, sizeof others), 1);
    EXPECT_STREQ(others, "Circle");
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 5, 1, others, sizeof others), 1);
    EXPECT_STREQ(others, "Cross");
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 7, 0, others, sizeof others), 0) << "a key bound once";

    // Both slots of one button and two more buttons: each other button once, in table order.
    put(6, 1, "X");
    put(0, 0, "X");
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 5, 1, others, sizeof others), 3);
    EXPECT_STREQ(others, "Up, Cross");
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 6, 1, others, sizeof others), 3);
    EXPECT_STREQ(others, "Up, Circle") << "the cell's own button is left out";
}

TEST_F(BindingCardTwins, ADirectionOnTheDpadAndTheLeftStickIsOneBinding) {
    // The defaults put each arrow key on a d-pad direction and the left stick's same direction.
    const char* arrows[] = {"Up", "Down", "Left", "Right"};
    for (int d = 0; d < 4; ++d) {
        put(d, 0, arrows[d]);
        put(16 + d, 0, arrows[d]);
    }
    char others[160];
    for (const int b : {0, 1, 2, 3, 16, 17, 18, 19}) {
        EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, b, 0, others, sizeof others), 0) << b;
    }
    put(4, 1, "Up");  // Triangle's alternate
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 0, 0, others, sizeof others), 1);
    EXPECT_STREQ(others, "Triangle") << "LS Up is the same direction";
    put(17, 0, "Up");  // the stick's other direction
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 17, 0, others, sizeof others), 3);
    EXPECT_STREQ(others, "Up, Triangle, L-Stick Up");
    put(20, 0, "Left");  // the right stick is no mirror of the d-pad
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 2, 0, others, sizeof others), 1);
}

TEST_F(BindingCardTwins, TheListStopsBeforeANameThatDoesNotFit) {
    for (int b = 0; b < 24; ++b) put(b, 0, "Q");
    char others[24];
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 23, 0, others, sizeof others), 23);
    EXPECT_STREQ(others, "Up, Down, Left, Right");
}

TEST_F(BindingCardTwins, OnlyThePlayersButtonsCount) {
    // Labels past the player's buttons are not refreshed: whatever they hold marks nothing.
    auto few = *m_->profile;
    few.button_count = 8;
    few.pad_mode_count = 0;
    m_->profile = &few;
    put(6, 0, "Q");
    put(20, 0, "Q");
    char others[160];
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 6, 0, others, sizeof others), 0);
    put(3, 0, "Q", 1);
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 6, 0, others, sizeof others), 0) << "another player's keys";
    put(2, 0, "Q");
    EXPECT_EQ(cfg_binds_key_twins(m_.get(), 0, 6, 0, others, sizeof others), 1);
    EXPECT_STREQ(others, "Left");
}

}  // namespace

}  // namespace binding_card_test
