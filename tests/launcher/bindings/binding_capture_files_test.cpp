// Captures made through the launcher's input routing reach the files the game run reads: both keys
// of a button in keybinds.ini, a gamepad button or stick in the pad's section of input.ini, and a
// reset of either; each file is read back by a fresh reader.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>

#include "devices/input/pads/gamepad_map.h"
#include "devices/input/input_config.h"
#include "devices/input/keybinds.h"
#include "keybinds_store_fixture.h"
#include "launcher/model/controller_ops.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/bindings/pad_binds_store.h"
#include "launcher/window/ui_input.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace binding_capture_files_test {

namespace {

constexpr char kGuid[] = "03000000de280000ff11000001000000";
constexpr uint32_t kPad = 4242;  // a polled pad that launcher_gamepad never opened: always at rest

using launcher_keys_test::file_key;

SDL_Event key(SDL_Scancode scancode) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = scancode == SDL_SCANCODE_BACKSPACE ? SDLK_BACKSPACE : SDLK_UNKNOWN;
    return e;
}

SDL_Event pad_button(int button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = static_cast<SDL_JoystickID>(kPad);
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event pad_axis(int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = static_cast<SDL_JoystickID>(kPad);
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

class BindingCaptureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        keybinds_reset();
        game_.system_name = "PLAYSTATION";
        game_.player_count = 2;
        launcher_model_init(model_.get(), nullptr, &game_, nullptr);
        launcher_binds_load(model_.get(), dir_.file("config.ini").c_str(), keybinds_.c_str());
        launcher_input_reset();
    }
    void TearDown() override {
        launcher_input_reset();
        launcher_binds_load(model_.get(), nullptr, nullptr);
        keybinds_reset();
    }
    bool route(SDL_Event e) { return launcher_input_route(&platform_, model_.get(), &e); }
    // Player `p` (from 0) plays on the gamepad kPad; the capture poll has seen it.
    void gamepad_player(int p) {
        launcher_model_set_source(model_.get(), p, 2, 0, "Desk Pad", kGuid);
        LauncherGamepadInfo pads[1]{};
        pads[0].id = kPad;
        std::snprintf(pads[0].guid, sizeof pads[0].guid, "%s", kGuid);
        launcher_input_capture_poll(model_.get(), pads, 1);
    }
    int file_key(int player, int store_button, int slot) {
        return launcher_keys_test::file_key(keybinds_.c_str(), player, store_button, slot);
    }
    // The pad's section of input.ini, read back whole.
    std::string pad_section() {
        const std::string text = testsupport::read_text(input_);
        std::string head = "[mapping.";
        head.append(kGuid).append("]\n");
        const size_t at = text.find(head);
        return at == std::string::npos ? "" : text.substr(at, text.find("\n\n", at) - at);
    }

    // The sources the game run's reader gives slot `name` of the pad, as "kind:index" items.
    std::string game_sources(const char* name) {
        load_input_config(dir_.file("psxzorv").c_str());
        std::string out;
        const auto found = gamepad_device_maps().find(kGuid);
        if (found == gamepad_device_maps().end()) return "no pad";
        for (const PsxButtonMap& slot : found->second) {
            if (slot.name != name) continue;
            for (const MapSource& s : slot.sources) out += std::to_string(s.kind) + ":" + std::to_string(s.index) + " ";
        }
        gamepad_device_maps().clear();
        return out;
    }

    testsupport::ScratchDir dir_{"capture-files"};
    std::string keybinds_ = dir_.file("keybinds.ini");
    std::string input_ = dir_.file("input.ini");
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_ = std::make_unique<LauncherModel>();
    LauncherPlatform platform_{};
};

TEST_F(BindingCaptureFiles, BothKeySlotsAreWrittenToKeybindsIni) {
    LauncherModel* m = model_.get();
    launcher_model_set_player_tab(m, 1);
    // Cross is button 6 of the launcher's list and 4 of the store's.
    const struct {
        int slot;
        SDL_Scancode key;
        int code;
    } cases[] = {
        {0, SDL_SCANCODE_J, SDL_SCANCODE_J}, {1, SDL_SCANCODE_K, SDL_SCANCODE_K}, {0, SDL_SCANCODE_BACKSPACE, 0}};
    for (const auto& c : cases) {
        launcher_model_begin_capture_slot(m, 6, c.slot);
        EXPECT_FALSE(route(key(c.key)));
        EXPECT_FALSE(m->capture_active);
        EXPECT_EQ(file_key(2, 4, c.slot), c.code) << "slot " << c.slot;
        EXPECT_EQ(file_key(1, 4, c.slot), c.slot == 0 ? SDL_SCANCODE_X : 0) << "player 1 keeps its keys";
    }
    EXPECT_EQ(file_key(2, 4, 1), SDL_SCANCODE_K) << "clearing the primary leaves the alternate";
}

// Up with the Y key reaches keybinds.ini; the store takes a key off the player's other buttons, so
// R3 (Y by default) is left unbound. A pad's Y button is no input for Up: the d-pad direction takes
// only its own d-pad button, and the capture waits for it.
TEST_F(BindingCaptureFiles, UpTakesTheYKeyButOnlyTheDpadUpButton) {
    LauncherModel* m = model_.get();
    launcher_model_begin_capture(m, 0);
    route(key(SDL_SCANCODE_Y));
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(file_key(1, 0, 0), SDL_SCANCODE_Y);
    EXPECT_EQ(file_key(1, 13, 0), SDL_SCANCODE_Y) << "R3 keeps its key: the card marks the two as twins";

    gamepad_player(0);
    launcher_model_begin_pad_capture(m, 0);
    gamepad_player(0);
    route(pad_button(SDL_CONTROLLER_BUTTON_Y));
    EXPECT_TRUE(m->capture_active) << "Y is refused for Up";
    EXPECT_EQ(pad_section().find("up        = y"), std::string::npos) << pad_section();
    route(pad_button(SDL_CONTROLLER_BUTTON_DPAD_UP));
    EXPECT_FALSE(m->capture_active);
    EXPECT_NE(pad_section().find("up        = dpup"), std::string::npos) << pad_section();
    launcher_model_begin_pad_capture(m, 4);
    gamepad_player(0);
    route(pad_button(SDL_CONTROLLER_BUTTON_Y));
    EXPECT_FALSE(m->capture_active);
    EXPECT_NE(pad_section().find("triangle  = y"), std::string::npos) << pad_section();
}

TEST_F(BindingCaptureFiles, TheKeyLabelsShowTheFile) {
    LauncherModel* m = model_.get();
    launcher_model_begin_capture(m, 6);
    route(key(SDL_SCANCODE_J));
    EXPECT_STREQ(m->bind_labels[0][6][0], keybinds_scancode_to_name(SDL_SCANCODE_J));
    launcher_binds_reset_player(m, 1);
    EXPECT_EQ(file_key(1, 4, 0), SDL_SCANCODE_X) << "a keyboard player's reset restores the default keys";
    EXPECT_STREQ(m->bind_labels[0][6][0], keybinds_scancode_to_name(SDL_SCANCODE_X));
}

TEST_F(BindingCaptureFiles, PadCapturesAreWrittenToThePadsSection) {
    LauncherModel* m = model_.get();
    gamepad_player(0);
    const struct {
        int button;
        SDL_Event event;
        const char* line;
    } cases[] = {
        {6, pad_button(SDL_CONTROLLER_BUTTON_B), "cross     = b"},
        {16, pad_axis(SDL_CONTROLLER_AXIS_RIGHTY, -30000), "ls_up     = righty-"},
        {11, pad_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32000), "r2        = lefttrigger+"},
    };
    for (const auto& c : cases) {
        launcher_model_begin_pad_capture(m, c.button);
        gamepad_player(0);  // the poll sees the pad at rest: the capture takes the next input
        EXPECT_FALSE(route(c.event));
        EXPECT_FALSE(m->capture_active) << c.line;
        EXPECT_NE(pad_section().find(c.line), std::string::npos) << c.line << "\n" << pad_section();
    }
    EXPECT_NE(testsupport::read_text(input_).find(std::string("[gamepads]\n") + kGuid + " = Desk Pad\n"),
              std::string::npos)
        << "the pad is remembered under its name";
    EXPECT_NE(testsupport::read_text(input_).find("[mapping]\nup        = dpup\n"), std::string::npos)
        << "the main mapping stays at its defaults";
    EXPECT_STREQ(m->bind_labels[0][6][1], "b");
    // The game run's own reader gives the pad the captured sources.
    const struct {
        const char* slot;
        std::string sources;
    } read[] = {
        {"cross", "1:" + std::to_string(SDL_CONTROLLER_BUTTON_B) + " "},
        {"ls_up", "3:" + std::to_string(SDL_CONTROLLER_AXIS_RIGHTY) + " "},
        {"r2", "2:" + std::to_string(SDL_CONTROLLER_AXIS_TRIGGERLEFT) + " "},
        {"circle", "1:" + std::to_string(SDL_CONTROLLER_BUTTON_B) + " "},
    };
    for (const auto& r : read) EXPECT_EQ(game_sources(r.slot), r.sources) << r.slot;

    // A fresh store reads the same bindings back; a reset puts the pad's defaults back.
    vui_psx_pad_binds_init(input_.c_str());
    char label[32];
    vui_psx_pad_binds_label(input_.c_str(), kGuid, 6, label, sizeof label);
    EXPECT_STREQ(label, "b");
    launcher_binds_reset_player(m, 1);
    EXPECT_NE(pad_section().find("cross     = a"), std::string::npos) << pad_section();
    EXPECT_EQ(file_key(1, 4, 0), SDL_SCANCODE_X) << "a gamepad player's reset leaves the keys";
}

TEST_F(BindingCaptureFiles, APadTakesTheMainMappingAsTheGameRunReadsIt) {
    ASSERT_TRUE(
        testsupport::write_text(input_, "[mapping]\nselect = none\ncross = a, x\nsquare = X,Y\nls_up = lefty-\n"));
    launcher_binds_load(model_.get(), dir_.file("config.ini").c_str(), keybinds_.c_str());
    LauncherModel* m = model_.get();
    gamepad_player(0);
    EXPECT_STREQ(m->bind_labels[0][6][1], "a, x");
    launcher_model_begin_pad_capture(m, 6);
    gamepad_player(0);
    route(pad_button(SDL_CONTROLLER_BUTTON_B));
    EXPECT_STREQ(m->bind_labels[0][15][1], "(unbound)") << "select stays unbound for the new pad";
    EXPECT_STREQ(m->bind_labels[0][6][1], "b") << "a capture replaces the whole list";
    const struct {
        const char* slot;
        std::string sources;
    } read[] = {
        {"cross", "1:" + std::to_string(SDL_CONTROLLER_BUTTON_B) + " "},
        {"select", ""},
        {"square",
         "1:" + std::to_string(SDL_CONTROLLER_BUTTON_X) + " 1:" + std::to_string(SDL_CONTROLLER_BUTTON_Y) + " "},
    };
    for (const auto& r : read) EXPECT_EQ(game_sources(r.slot), r.sources) << r.slot << "\n" << testsupport::read_text(input_);
}

TEST_F(BindingCaptureFiles, BackspaceWritesAnUnboundPadSlot) {
    LauncherModel* m = model_.get();
    gamepad_player(0);
    launcher_model_begin_pad_capture(m, 14);
    route(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_NE(pad_section().find("start     = none"), std::string::npos) << pad_section();
    // The card shows what the game run binds: nothing, not the main mapping's source.
    EXPECT_STREQ(m->bind_labels[0][14][1], "(unbound)");
    EXPECT_EQ(game_sources("start"), "");
}

TEST_F(BindingCaptureFiles, APadPlayerWithoutIdentityWritesNothing) {
    LauncherModel* m = model_.get();
    launcher_model_set_source(m, 0, 2, 0, "Desk Pad", "");
    launcher_binds_set_pad_button(m, 1, 6, 1, SDL_CONTROLLER_BUTTON_B, 1);
    EXPECT_EQ(testsupport::read_text(input_).find("\n[mapping."), std::string::npos);
}

}  // namespace

}  // namespace binding_capture_files_test
