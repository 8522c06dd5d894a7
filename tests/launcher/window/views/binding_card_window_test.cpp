// The binding card in the Controller view: the keyboard table with both keys of each button, a
// click and a key that write keybinds.ini, a right-click that clears a key, Map All's status line,
// and the gamepad table of a gamepad player with its profile save into input.ini.
#include <SDL.h>

#include <string>

#include "tests/launcher/window/binding_window_fixture.h"
#include "tests/launcher/bindings/keybinds_store_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/model/launcher_model.h"

namespace binding_card_window_test {

namespace {

using launcher_window_test::BindingWindowTest;
using launcher_window_test::count_colour;
using launcher_window_test::load_shot;
using launcher_window_test::Shot;

constexpr char kGuid[] = "03000000de280000ff11000001000000";
// A window larger than the fixture's, so that the whole card is in view under the source card.
constexpr char kView[] = "size:1280x1024;view:controller;wait:3;";

class BindingCard : public BindingWindowTest {
protected:
    BindingCard() : BindingWindowTest("binding_card", "Binding Card Test") {}
    int file_key(int player, int store_button, int slot) {
        return launcher_keys_test::file_key(keybinds_.c_str(), player, store_button, slot);
    }
};

TEST_F(BindingCard, AClickAndAKeyRebindTheCrossKeyInKeybindsIni) {
    auto m = model();
    const std::string keys = dir_.file("keys.png");
    const std::string live = dir_.file("capture.png");
    // In the wider window the table has three columns: Cross's primary key heads the second one.
    ASSERT_EQ(run(m.get(),
                  std::string(kView) + "shot:" + keys + ";click:650,482;wait:2;shot:" + live + ";key:J;wait:2", "psx"),
              2);
    const Shot before = load_shot(keys);
    ASSERT_EQ(before.w, 1280);
    EXPECT_GE(count_colour(before, 48, 430, 320, 448, theme_.highlight, 40), 20) << "KEYBOARD BINDINGS - PLAYER 1";
    EXPECT_EQ(count_colour(before, 194, 472, 306, 494, theme_.warn, 40), 0)
        << "the default Up key on the d-pad and the left stick is one direction, not yellow";
    EXPECT_EQ(count_colour(before, 596, 472, 706, 494, theme_.warn, 40), 0) << "X is bound once";
    const Shot capture = load_shot(live);
    EXPECT_GE(count_colour(capture, 598, 468, 704, 496, theme_.accent, 40), 500) << "the captured button turns accent";
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(file_key(1, 4, 0), SDL_SCANCODE_J) << "Cross is button 4 of keybinds.ini";
    EXPECT_EQ(file_key(1, 4, 1), 0);
}

TEST_F(BindingCard, AGamepadPlayerSeesThePadTableAndSavesItsProfile) {
    auto m = model();
    launcher_model_set_source(m.get(), 0, 2, 0, "Desk Pad", kGuid);
    launcher_model_set_deadzone(m.get(), 0, 35);
    const std::string shot = dir_.file("pad.png");
    const std::string live = dir_.file("pad-capture.png");
    // Save Profile at the card's right edge, then Cross's cell in the second column.
    ASSERT_EQ(
        run(m.get(), std::string(kView) + "shot:" + shot + ";click:1170,788;wait:2;click:574,470;wait:2;shot:" + live,
            "psx"),
        2);
    const Shot img = load_shot(shot);
    ASSERT_EQ(img.w, 1280);
    EXPECT_GE(count_colour(img, 48, 418, 310, 436, theme_.highlight, 40), 20) << "GAMEPAD BINDINGS - PLAYER 1";
    const std::string input = testsupport::read_text(dir_.file("input.ini"));
    EXPECT_NE(input.find(std::string("[gamepads]\n") + kGuid + " = Desk Pad\n"), std::string::npos) << input;
    EXPECT_NE(input.find(std::string("[mapping.") + kGuid + "]\ndeadzone  = 35\nname_custom = 0\nup        = dpup\n"),
              std::string::npos)
        << input;
    EXPECT_TRUE(m->capture_active && m->capture_pad && m->capture_button == 6) << "the click starts Cross's capture";
    EXPECT_GE(count_colour(load_shot(live), 506, 456, 642, 484, theme_.accent, 40), 1000);
}

}  // namespace

}  // namespace binding_card_window_test
