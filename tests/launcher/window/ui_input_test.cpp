// Input routing and binding capture with injected SDL events: hotkey chords written to config.ini,
// key and pad captures into the model's bindings, the "psx" pad rules, assist chords from a
// virtual gamepad, the nes camera capture, the mod binding capture, close requests, mouse units and gamepad navigation.
#include <gtest/gtest.h>

#include <SDL.h>
#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>

#include "launcher/model/controller_ops.h"
#include "launcher/setup/launch_commit.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/window/launcher_gamepad.h"
#include "launcher/model/launcher_model.h"
#include "launcher/window/launcher_platform.h"
#include "launcher/window/views/ui_hotkeys.h"
#include "launcher/window/ui_input.h"
#include "support/files.h"
#include "tests/launcher/model/model_fixture.h"
#include "support/scratch_dir.h"

namespace ui_input_test {

namespace {

using testsupport::ScratchDir;

// The key code of a US layout (SDL's key map is empty without its video subsystem).
SDL_Keycode us_key(SDL_Scancode scancode) {
    switch (scancode) {
    case SDL_SCANCODE_BACKSPACE: return SDLK_BACKSPACE;
    case SDL_SCANCODE_ESCAPE: return SDLK_ESCAPE;
    case SDL_SCANCODE_LCTRL: return SDLK_LCTRL;
    case SDL_SCANCODE_F: return SDLK_f;
    case SDL_SCANCODE_J: return SDLK_j;
    case SDL_SCANCODE_K: return SDLK_k;
    default: return SDLK_UNKNOWN;
    }
}

SDL_Event key(SDL_Scancode scancode, Uint16 mod = KMOD_NONE, bool repeat = false, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = us_key(scancode);
    e.key.keysym.mod = mod;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event pad_button(uint32_t pad, int button) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = static_cast<SDL_JoystickID>(pad);
    e.cbutton.button = static_cast<Uint8>(button);
    return e;
}

SDL_Event pad_axis(uint32_t pad, int axis, int value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = static_cast<SDL_JoystickID>(pad);
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = static_cast<Sint16>(value);
    return e;
}

SDL_Event mouse_down(int button, int x = 0, int y = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = static_cast<Uint8>(button);
    e.button.x = x;
    e.button.y = y;
    return e;
}

const char* const kAssistLabels[] = {"Rewind", "Save states"};
constexpr char kGuid[] = "03000000de280000ff11000001000000";
constexpr uint32_t kPad = 4242;  // a polled pad that launcher_gamepad never opened: always at rest

class LauncherInputRouting : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = dir_.file("config.ini");
        model_ = launcher_model_fixture::make_two_player_model(&game_, config_, dir_.file("keybinds.ini"));
        launcher_input_reset();
        launcher_mod_binding_capture_reset();
        launcher_hotkey_set_capture_slot(0);
    }
    void TearDown() override {
        launcher_input_reset();
        launcher_binds_load(model_.get(), nullptr, nullptr);  // no path into this test's folder outlives it
    }
    bool route(SDL_Event e) { return launcher_input_route(&platform_, model_.get(), &e); }
    // Player 1 plays on the gamepad kPad; the capture poll has seen it.
    void gamepad_player() {
        launcher_model_set_source(model_.get(), 0, 2, 0, "Pad", kGuid);
        LauncherGamepadInfo pads[2]{};
        pads[0].id = kPad;
        std::snprintf(pads[0].guid, sizeof pads[0].guid, "%s", kGuid);
        pads[1].id = kPad + 1;
        launcher_input_capture_poll(model_.get(), pads, 2);
    }
    std::string keymap() { return testsupport::read_text(config_); }

    ScratchDir dir_{"ui-input"};
    std::string config_;
    ZorvLauncherCGameInfo game_{};
    std::unique_ptr<LauncherModel> model_;
    LauncherPlatform platform_{};
};

TEST_F(LauncherInputRouting, HotkeyChordIsWrittenToTheKeyMap) {
    LauncherModel* m = model_.get();
    launcher_model_begin_hk_capture(m, 14);  // Rewind, default F8
    launcher_hotkey_set_capture_slot(1);
    EXPECT_FALSE(route(key(SDL_SCANCODE_LCTRL, KMOD_LCTRL)));
    EXPECT_TRUE(m->hotkey_capture) << "a modifier alone binds nothing";
    EXPECT_FALSE(route(key(SDL_SCANCODE_F, KMOD_LCTRL)));
    EXPECT_FALSE(m->hotkey_capture);
    EXPECT_NE(keymap().find("[KeyMap]\nRewind = F8,Ctrl+F\n"), std::string::npos) << keymap();
    char chords[4][64];
    ASSERT_EQ(launcher_binds_hotkey_slots(m, 14, chords), 2);
    EXPECT_STREQ(chords[1], "Ctrl+F");

    launcher_model_begin_hk_capture(m, 14);
    launcher_hotkey_set_capture_slot(0);
    route(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_NE(keymap().find("Rewind = Ctrl+F\n"), std::string::npos) << "Backspace clears the slot";

    launcher_model_begin_hk_capture(m, 14);
    route(key(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(m->hotkey_capture);
    EXPECT_NE(keymap().find("Rewind = Ctrl+F\n"), std::string::npos) << "Escape leaves the binding";
}

TEST_F(LauncherInputRouting, KeyCaptureBindsClearsAndTakesAHeldBackspace) {
    LauncherModel* m = model_.get();
    struct Case {
        const char* name;
        SDL_Event event;
        int32_t bound;
    };
    const Case cases[] = {
        {"a key binds its scancode", key(SDL_SCANCODE_J), SDL_SCANCODE_J},
        {"Backspace clears", key(SDL_SCANCODE_BACKSPACE), 0},
        {"a held Backspace binds Backspace", key(SDL_SCANCODE_BACKSPACE, KMOD_NONE, true), SDL_SCANCODE_BACKSPACE},
    };
    for (const Case& c : cases) {
        m->settings.key_binds[0][6] = 99;
        launcher_model_begin_capture(m, 6);
        ASSERT_TRUE(m->capture_active);
        EXPECT_FALSE(route(c.event)) << c.name;
        EXPECT_EQ(m->settings.key_binds[0][6], c.bound) << c.name;
        EXPECT_FALSE(m->capture_active) << c.name;
    }
    launcher_model_begin_capture(m, 6);
    EXPECT_FALSE(route(key(SDL_SCANCODE_ESCAPE)));
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(m->settings.key_binds[0][6], SDL_SCANCODE_BACKSPACE);
}

TEST_F(LauncherInputRouting, CameraCaptureBindsTheNesCameraKey) {
    game_.system_name = "NINTENDO ENTERTAINMENT SYSTEM";
    LauncherModel* m = model_.get();
    launcher_model_init(m, nullptr, &game_, nullptr);
    const std::string nes = dir_.file("nes/keybinds.ini");
    std::filesystem::create_directories(dir_.file("nes"));
    launcher_binds_load(m, config_.c_str(), nes.c_str());
    launcher_model_begin_camera_capture(m, 2);
    EXPECT_FALSE(route(key(SDL_SCANCODE_J)));
    EXPECT_FALSE(m->camera_capture);
    EXPECT_STREQ(m->camera_labels[2], "J");
    EXPECT_EQ(vui_nes_camera_bind_get(nes.c_str(), 2), SDL_SCANCODE_J);
    launcher_model_begin_camera_capture(m, 2);
    route(key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(vui_nes_camera_bind_get(nes.c_str(), 2), SDL_SCANCODE_J) << "Escape leaves the binding";
    launcher_model_begin_camera_capture(m, 2);
    route(key(SDL_SCANCODE_BACKSPACE));
    EXPECT_EQ(vui_nes_camera_bind_get(nes.c_str(), 2), 0);
    EXPECT_STREQ(m->camera_labels[2], "(unbound)");
}

TEST_F(LauncherInputRouting, MouseButtonsBindOnlyWhereTheCaptureAllowsThem) {
    LauncherModel* m = model_.get();
    game_.assist_labels = kAssistLabels;
    game_.assist_count = 2;
    launcher_model_init(m, nullptr, &game_, nullptr);
    launcher_model_begin_capture(m, 6);
    EXPECT_TRUE(m->capture_mouse_ok);
    EXPECT_FALSE(route(mouse_down(3)));
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(m->settings.key_binds[0][6], 512 + 3) << "a key capture takes a mouse button";

    launcher_model_begin_capture(m, 6);
    EXPECT_FALSE(route(mouse_down(6)));
    EXPECT_TRUE(m->capture_active) << "only buttons 1 to 5";
    launcher_model_cancel_capture(m);
    EXPECT_FALSE(m->capture_mouse_ok);

    m->settings.assist_keys[1] = SDL_SCANCODE_K;
    launcher_model_begin_assist_capture(m, 1, 0);
    EXPECT_FALSE(m->capture_mouse_ok);
    EXPECT_FALSE(route(mouse_down(1)));
    EXPECT_TRUE(m->capture_active) << "an assist shortcut is never a mouse button";
    EXPECT_EQ(m->settings.assist_keys[1], SDL_SCANCODE_K);
    launcher_model_cancel_capture(m);
}

TEST_F(LauncherInputRouting, PsxDirectionTargetsTakeOnlyTheirDpadButton) {
    LauncherModel* m = model_.get();
    gamepad_player();
    launcher_model_begin_pad_capture(m, 0);  // up
    ASSERT_TRUE(m->capture_fresh);
    launcher_input_capture_poll(m, nullptr, 0);
    gamepad_player();
    EXPECT_FALSE(m->capture_fresh) << "the pad rests";
    route(pad_button(kPad, SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    EXPECT_TRUE(m->capture_active) << "left is not up";
    route(pad_button(kPad + 1, SDL_CONTROLLER_BUTTON_DPAD_UP));
    EXPECT_TRUE(m->capture_active) << "another pad";
    route(pad_button(kPad, SDL_CONTROLLER_BUTTON_DPAD_UP));
    EXPECT_FALSE(m->capture_active);
    EXPECT_EQ(m->settings.pad_binds[0][0], SDL_CONTROLLER_BUTTON_DPAD_UP + 1);

    launcher_model_begin_pad_capture(m, 6);  // cross: no d-pad buttons
    m->capture_fresh = false;
    route(pad_button(kPad, SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    EXPECT_TRUE(m->capture_active);
    route(pad_button(kPad, SDL_CONTROLLER_BUTTON_A));
    EXPECT_EQ(m->settings.pad_binds[0][6], SDL_CONTROLLER_BUTTON_A + 1);
}

TEST_F(LauncherInputRouting, AxesBindFromTwentyThousandAndPsxSticksOnlyOnStickTargets) {
    LauncherModel* m = model_.get();
    gamepad_player();
    struct Case {
        int target, axis, value;
        bool bound;
        int32_t code;
    };
    const Case cases[] = {
        {9, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 19999, false, 0},
        {9, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 20000, true, 100 + 2 * 4 + 1},
        {9, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -20000, true, 100 + 2 * 5},
        {9, SDL_CONTROLLER_AXIS_LEFTX, 32767, false, 0},  // a stick on a button target
    };
    for (const Case& c : cases) {
        m->settings.pad_binds[0][c.target] = 0;
        launcher_model_begin_pad_capture(m, c.target);
        ASSERT_TRUE(m->capture_active);
        m->capture_fresh = false;
        route(pad_axis(kPad, c.axis, c.value));
        EXPECT_EQ(!m->capture_active, c.bound) << c.axis << " " << c.value;
        EXPECT_EQ(m->settings.pad_binds[0][c.target], c.code) << c.axis << " " << c.value;
        launcher_model_cancel_capture(m);
    }
}

TEST_F(LauncherInputRouting, FreshPadCaptureWaitsForRest) {
    LauncherModel* m = model_.get();
    gamepad_player();
    launcher_model_begin_pad_capture(m, 6);
    ASSERT_TRUE(m->capture_fresh);
    route(pad_button(kPad, SDL_CONTROLLER_BUTTON_A));
    EXPECT_FALSE(m->capture_fresh) << "the unopened pad reports rest";
    EXPECT_TRUE(m->capture_active) << "nothing bound by the event that found rest";
}

TEST_F(LauncherInputRouting, AssistChordFromAVirtualGamepad) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0);
    SDL_Joystick* j = SDL_JoystickOpen(index);
    const uint32_t id = static_cast<uint32_t>(SDL_JoystickInstanceID(j));
    LauncherGamepadInfo pads[8];
    ASSERT_EQ(launcher_input_poll(pads, 8, 0), 1);

    const char* labels[] = {"Map", "Inventory"};
    game_.assist_labels = labels;
    game_.assist_count = 2;
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    LauncherModel* m = model_.get();
    struct Case {
        const char* name;
        int held;  // -1 none
        int pressed;
        bool captured;
        int32_t code;
    };
    const Case cases[] = {
        {"two buttons make a chord", SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_B, true, 1000 + 0x3},
        {"one button", -1, SDL_CONTROLLER_BUTTON_Y, true, SDL_CONTROLLER_BUTTON_Y + 1},
        {"Select is no shortcut", -1, SDL_CONTROLLER_BUTTON_BACK, false, 0},
    };
    for (const Case& c : cases) {
        m->settings.assist_pads[1] = 0;
        for (int b = 0; b < SDL_CONTROLLER_BUTTON_MAX; ++b) SDL_JoystickSetVirtualButton(j, b, b == c.held ? 1 : 0);
        SDL_GameControllerUpdate();
        launcher_model_begin_assist_capture(m, 1, 1);
        route(pad_button(id, c.pressed));
        EXPECT_EQ(!m->capture_active, c.captured) << c.name;
        EXPECT_EQ(m->settings.assist_pads[1], c.code) << c.name;
        launcher_model_cancel_capture(m);
    }
    launcher_input_shutdown();
    SDL_JoystickClose(j);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

TEST_F(LauncherInputRouting, ModBindingCaptureTakesKeysClicksAndTheWheel) {
    ModBindingCapture* c = launcher_mod_binding_capture();
    c->active = true;
    EXPECT_FALSE(route(mouse_down(1))) << "the click does not reach the GUI";
    EXPECT_STREQ(c->text, "mouse:1");
    EXPECT_FALSE(route(key(SDL_SCANCODE_K)));
    EXPECT_STREQ(c->text, "key:14");
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    EXPECT_FALSE(route(wheel));
    EXPECT_STREQ(c->text, "key:14") << "wheel not allowed";
    c->wheel_allowed = true;
    route(wheel);
    EXPECT_STREQ(c->text, "wheel:down") << "a flipped wheel is negated";
    EXPECT_TRUE(route(key(SDL_SCANCODE_K, KMOD_NONE, true))) << "repeats pass on";
    route(key(SDL_SCANCODE_ESCAPE));
    EXPECT_FALSE(c->active);
    EXPECT_STREQ(c->text, "");
}

TEST_F(LauncherInputRouting, AModBindingCaptureWhoseControlIsGoneEnds) {
    ImGuiContext* context = ImGui::CreateContext();
    const int frame = ImGui::GetFrameCount();
    struct Case {
        int drawn_frame;
        bool captured;
    };
    for (const Case& c : {Case{frame, true}, Case{frame - 1, true}, Case{frame - 2, false}, Case{-1000, false}}) {
        launcher_mod_binding_capture_reset();
        ModBindingCapture* capture = launcher_mod_binding_capture();
        capture->active = true;
        capture->drawn_frame = c.drawn_frame;
        EXPECT_EQ(route(key(SDL_SCANCODE_K)), !c.captured) << c.drawn_frame;
        EXPECT_EQ(capture->active, c.captured) << c.drawn_frame;
        EXPECT_STREQ(capture->text, c.captured ? "key:14" : "") << c.drawn_frame;
    }
    launcher_mod_binding_capture_reset();
    ImGui::DestroyContext(context);
}

TEST_F(LauncherInputRouting, CloseRequestsAndMouseUnits) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(route(quit));
    EXPECT_TRUE(platform_.quit_requested);

    platform_.window_scale = 2.0f;
    SDL_Event e = mouse_down(1, 300, 101);
    EXPECT_TRUE(launcher_input_route(&platform_, model_.get(), &e));
    EXPECT_EQ(e.button.x, 150);
    EXPECT_EQ(e.button.y, 50);
}

TEST_F(LauncherInputRouting, AssistKeyCaptureWritesTheKeyMapAtOnce) {
    const char* labels[] = {"Rewind", "Save states", "Fast-forward", "Fast-forward toggle"};
    game_.assist_labels = labels;
    game_.assist_count = 4;
    launcher_model_init(model_.get(), nullptr, &game_, nullptr);
    LauncherModel* m = model_.get();
    struct Case {
        const char* name;
        SDL_Event event;
        int32_t stored;
        const char* line;
    };
    const Case cases[] = {
        {"a key", key(SDL_SCANCODE_J), SDL_SCANCODE_J, "SaveStateMenu = J\n"},
        {"Backspace unbinds", key(SDL_SCANCODE_BACKSPACE), 0, "SaveStateMenu = None\n"},
    };
    for (const Case& c : cases) {
        launcher_model_begin_assist_capture(m, 1, 0);
        ASSERT_TRUE(m->capture_assist) << c.name;
        EXPECT_FALSE(route(c.event)) << c.name;
        EXPECT_FALSE(m->capture_active) << c.name;
        EXPECT_EQ(m->settings.assist_keys[1], c.stored) << c.name;
        EXPECT_NE(keymap().find(c.line), std::string::npos) << c.name << "\n" << keymap();
    }
    launcher_model_begin_assist_capture(m, 2, 0);
    route(key(SDL_SCANCODE_ESCAPE));
    EXPECT_EQ(keymap().find("Turbo ="), std::string::npos) << "Escape writes nothing";

    launcher_model_begin_assist_capture(m, 3, 0);
    ASSERT_TRUE(m->capture_assist);
    game_.assist_count = 2;  // the action left the game's list while the capture waited
    route(key(SDL_SCANCODE_K));
    EXPECT_EQ(m->settings.assist_keys[3], 0);
    EXPECT_EQ(keymap().find("TurboToggle ="), std::string::npos) << "a key the model refused is not written";
}

TEST_F(LauncherInputRouting, BusyCommitJobPassesEverythingToTheGuiAndClosesWhenFinished) {
    LaunchCommitState commit;
    commit.busy = true;
    LauncherModel* m = model_.get();
    launcher_model_begin_capture(m, 6);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(route(quit));
    EXPECT_FALSE(platform_.quit_requested) << "the job finishes first";
    EXPECT_TRUE(commit.closing_when_finished);
    EXPECT_TRUE(route(key(SDL_SCANCODE_J))) << "no capture while the job runs";
    EXPECT_EQ(m->settings.key_binds[0][6], 0);
    EXPECT_TRUE(m->capture_active);

    ImGui::CreateContext();
    launcher_model_cancel_capture(m);
    route(pad_button(kPad, SDL_CONTROLLER_BUTTON_A));
    launcher_input_nav_update(m);
    EXPECT_EQ(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NavEnableGamepad, 0) << "no pad navigation while busy";
    ImGui::DestroyContext();

    commit.busy = false;
    EXPECT_TRUE(route(quit));
    EXPECT_TRUE(platform_.quit_requested);
}

TEST_F(LauncherInputRouting, GamepadNavigationArmsOnAPressAndLocksHeldButtons) {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    LauncherModel* m = model_.get();
    launcher_input_nav_update(m);
    EXPECT_EQ(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad, 0) << "not armed";
    EXPECT_TRUE(route(pad_button(kPad, SDL_CONTROLLER_BUTTON_A)));
    launcher_input_nav_update(m);
    EXPECT_NE(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad, 0);
    const float frames[] = {1.0f, 1.0f, 0.0f, 1.0f};  // held, still held, released, pressed again
    const float seen[] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (int f = 0; f < 4; ++f) {
        io.NavInputs[ImGuiNavInput_Activate] = frames[f];
        launcher_pad_nav_filter();
        EXPECT_EQ(io.NavInputs[ImGuiNavInput_Activate], seen[f]) << "frame " << f;
    }
    launcher_model_begin_capture(m, 6);
    launcher_input_nav_update(m);
    EXPECT_EQ(io.ConfigFlags & ImGuiConfigFlags_NavEnableGamepad, 0) << "off during a capture";
    ImGui::DestroyContext();
}

}  // namespace

}  // namespace ui_input_test
