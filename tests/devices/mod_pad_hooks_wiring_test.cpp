// The mods' pad hooks in the product's input path: the controller source and the pad transform
// driving port 1 through the per-vblank sampler, the source asked once per frame by the frame
// loop, both hooks gone at the start of a run, and when a mod may read the resolved digital pad.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "devices/input/pads/controller_policy.h"
#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/host_ui_capture.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/local_mouse_policy.h"
#include "devices/input/pads/mod_controller_source.h"
#include "devices/input/pads/mod_pad_transform.h"
#include "devices/input/pads/pad_sampling.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "frontend/frame_loop/frame_services.h"
#include "frontend/frame_loop/input/input_step.h"
#include "frontend/frame_loop/input/mod_digital_pad.h"
#include "frontend/frame_loop/mod_presentation.h"
#include "frontend/startup/config_steps/frontend_defaults.h"
#include "runtime/clock/host_frame.h"
#include "virtual_pad.h"

namespace mod_pad_hooks_wiring_test {

namespace {

struct Mod {
    DEZEvuControllerState state{28, 0xFFFF, 128, 128, 128, 128, 1};
    int source_calls = 0;
    DEZEvuPadOutput output{40, 0xFFFF, 0, {128, 128, 128, 128}, 0, 0, 0};
    DEZEvuPadFrame frame{};
};
Mod s_mod;

int source(DEZEvuControllerState* state) {
    ++s_mod.source_calls;
    *state = s_mod.state;
    return 1;
}

int transform(const DEZEvuPadFrame* frame, DEZEvuPadOutput* proposal) {
    s_mod.frame = *frame;
    *proposal = s_mod.output;
    return 1;
}

int yes() { return 1; }

class ModPadHooksWiring : public testing::Test {
protected:
    void SetUp() override {
        reset();
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        testsupport::load_builtin_default_map();
        services_.sample_pad = sample_pad_into_sio;
        frame_loop_set_services(&services_);
        psx_host_frame_counter_register(&frame_);
    }
    void TearDown() override {
        reset();
        psx_host_frame_counter_register(nullptr);
    }
    static void reset() {
        host_input_reset();
        frame_input_reset();
        frame_loop_set_services(nullptr);
        mod_controller_mode_override_reset();
        mod_digital_pad_set_settings_applied(false);
        psx_host_set_ui_capture(0);
        sio_init();
        s_mod = Mod{};
    }
    // One vblank's input step as the frame loop runs it.
    void vblank(int input_word = -1) {
        ++frame_;
        frame_input_step(input_word, -1);
    }
    static uint16_t port1() { return sio_get_pad_buttons_slot(0); }
    static std::vector<int> sticks() {
        uint8_t s[4] = {};
        sio_get_pad_sticks(0, s);
        return {s[0], s[1], s[2], s[3]};
    }

    FrameLoopServices services_{};
    uint64_t frame_ = 0;
    testsupport::GamepadSubsystem sdl_;
};

TEST_F(ModPadHooksWiring, TheSourceDrivesPort1AndIsAskedOncePerFrame) {
    set_player_device("keyboard", PAD_MODE_ANALOG);
    refresh_player_devices();
    s_mod.state = DEZEvuControllerState{28, 0xBFFF, 10, 20, 30, 40, 1};
    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    EXPECT_EQ(live_pad_mode(0), 0) << "a source fixes the pad's mode";
    vblank();
    EXPECT_EQ(port1(), 0xBFFF);
    EXPECT_EQ(sticks(), (std::vector<int>{10, 20, 30, 40}));
    sample_pad_into_sio(-1);  // the late sample of the low-latency option
    EXPECT_EQ(s_mod.source_calls, 1);
    s_mod.state.buttons = 0xFFF7;
    vblank();
    EXPECT_EQ(s_mod.source_calls, 2);
    EXPECT_EQ(port1(), 0xFFF7);
    ASSERT_EQ(psx_mod_set_controller_source(0, nullptr), 1);
    vblank();
    EXPECT_EQ(port1(), 0xFFFF) << "the released pad";
    EXPECT_EQ(sticks(), (std::vector<int>{0x80, 0x80, 0x80, 0x80}));
    EXPECT_EQ(s_mod.source_calls, 2);
}

TEST_F(ModPadHooksWiring, TheTransformRewritesPort1WithinItsTypes) {
    set_player_device("keyboard", PAD_MODE_DIGITAL);
    refresh_player_devices();
    const DEZEvuPadTransform r{24, 0x3, 0, 0, transform};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
    s_mod.output = DEZEvuPadOutput{40, 0xFFF7, 0, {1, 2, 3, 4}, 0, 0, 0};
    vblank();
    EXPECT_EQ(port1(), 0xFFF7) << "Start from the transform";
    EXPECT_EQ(sticks(), (std::vector<int>{0x80, 0x80, 0x80, 0x80})) << "a digital pad has centred sticks";
    EXPECT_EQ(s_mod.frame.host_flags & 8, 0u) << "no source";
    s_mod.output = DEZEvuPadOutput{40, 0x0000, 1, {1, 2, 3, 4}, 0, 0, 0};
    vblank();
    EXPECT_EQ(port1(), 0x0000);
    EXPECT_EQ(sticks(), (std::vector<int>{1, 2, 3, 4}));
    testing::internal::CaptureStderr();
    s_mod.output = DEZEvuPadOutput{40, 0x0000, 3, {1, 2, 3, 4}, 0, 0, 0};
    vblank();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("returned an invalid frame"), std::string::npos);
    EXPECT_EQ(port1(), 0xFFFF) << "neGcon was not declared: neutral";

    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    s_mod.output = DEZEvuPadOutput{40, 0xFFFF, 0, {128, 128, 128, 128}, 0, 0, 0};
    vblank();
    EXPECT_EQ(s_mod.frame.host_flags & 8, 8u) << "the pad came from the source";
}

TEST_F(ModPadHooksWiring, TheTransformsInitialTypeSetsUpPort1) {
    struct Case {
        uint32_t allowed, initial;
    };
    const Case cases[] = {{0x1, 0}, {0x2, 1}, {0x4, 2}, {0x8, 3}, {0xF, 3}};
    for (const Case& c : cases) {
        reset();
        set_player_device("keyboard", PAD_MODE_ANALOG);
        const DEZEvuPadTransform r{24, c.allowed, c.initial, 0, transform};
        ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
        refresh_player_devices();
        EXPECT_EQ(sio_get_pad_analog(0), int(c.initial)) << "the player's analog mode gives way";
    }
}

TEST_F(ModPadHooksWiring, TheStartOfARunRemovesBothHooks) {
    const DEZEvuPadTransform r{24, 0x3, 1, 0, transform};
    ASSERT_EQ(psx_mod_set_pad_transform(0, &r), 1);
    ASSERT_EQ(psx_mod_set_controller_source(0, source), 1);
    mod_presentation_start_run();
    EXPECT_EQ(mod_controller_source_present(0), 0);
    EXPECT_EQ(mod_pad_transform_initial_type(0), -1);
}

DEZEvuMousePolicy mouse_policy() {
    return {32, 0, [](uint32_t) { return 0; }, [](const DEZEvuMouseEvent*) {},
            [](uint64_t, DEZEvuMouseSample*) {}};
}

uint32_t digital_policy(const PsxControllerPolicyQuery*) { return 2; }

TEST_F(ModPadHooksWiring, TheResolvedDigitalPadIsReadOnlyWhileTheHostOwnsPort1) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int player;
        int result;
    };
    static InputHostHooks hooks;
    const Case cases[] = {
        {"nothing in the way", [] {}, 0, 1},
        {"player 2", [] {}, 1, 0},
        {"settings not yet applied", [] { mod_digital_pad_set_settings_applied(false); }, 0, 0},
        {"an override word this frame", [] { frame_input_step(0xFFFF, -1); }, 0, 0},
        {"the debug server drives port 1",
         [] {
             FrameLoopServices s = *frame_services();
             s.debug_input_override_active = yes;
             frame_loop_set_services(&s);
         },
         0, 0},
        {"netplay",
         [] {
             hooks = InputHostHooks{};
             hooks.netplay_active = yes;
             input_set_host_hooks(&hooks);
         },
         0, 0},
        {"the host UI captures input",
         [] { psx_host_set_ui_capture(1); },
         0, 0},
        {"a local mouse policy",
         [] {
             const DEZEvuMousePolicy p = mouse_policy();
             psx_mod_set_local_mouse_policy(&p);
         },
         0, 0},
        {"a controller source", [] { psx_mod_set_controller_source(0, source); }, 0, 0},
        {"a pad transform",
         [] {
             const DEZEvuPadTransform r{24, 0x1, 0, 0, transform};
             psx_mod_set_pad_transform(0, &r);
         },
         0, 0},
        {"a presentation policy", [] { psx_mod_set_controller_presentation_policy(0, digital_policy, 2, 0); }, 0, 0},
        {"a controller-mode override", [] { psx_mod_set_controller_mode_override(0, 2); }, 0, 0},
        {"an analog pad", [] { sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80); }, 0, 0},
    };
    for (const Case& c : cases) {
        reset();
        frame_loop_set_services(&services_);
        sio_connect_pad(0);
        mod_digital_pad_set_settings_applied(true);
        DEZEvuDigitalPadReader reader{};
        reader.struct_size = sizeof reader;
        uint16_t mask = 0xABCD;
        vblank();
        ASSERT_EQ(psx_mod_read_digital_pad(0, &reader, 0, &mask), 0) << c.name << ": primes";
        ASSERT_EQ(reader.primed, 1u) << c.name;
        vblank();
        sio_set_pad_state(0xBFFF);  // the game sees Cross
        c.arrange();
        EXPECT_EQ(psx_mod_read_digital_pad(c.player, &reader, 0, &mask), c.result) << c.name;
        if (c.result == 1) {
            EXPECT_EQ(mask, 1u << 14) << c.name;
            EXPECT_EQ(reader.frame, frame_) << c.name;
        } else {
            EXPECT_EQ(mask, 0xABCD) << c.name;
            EXPECT_EQ(reader.struct_size, 152u) << c.name;
            EXPECT_EQ(reader.primed, 0u) << c.name << ": reset";
        }
    }
}

TEST_F(ModPadHooksWiring, BrokenReadsLeaveTheReaderAlone) {
    sio_connect_pad(0);
    mod_digital_pad_set_settings_applied(true);
    DEZEvuDigitalPadReader reader{};
    reader.struct_size = 152;
    uint16_t mask = 0;
    vblank();
    ASSERT_EQ(psx_mod_read_digital_pad(0, &reader, 0, &mask), 0);
    ASSERT_EQ(reader.primed, 1u);
    frame_input_step(0xFFFF, -1);  // an override would reset a reader it may read
    EXPECT_EQ(psx_mod_read_digital_pad(0, &reader, 0, nullptr), 0);
    EXPECT_EQ(reader.primed, 1u);
    reader.struct_size = 144;
    EXPECT_EQ(psx_mod_read_digital_pad(0, &reader, 0, &mask), 0);
    EXPECT_EQ(reader.primed, 1u);
    EXPECT_EQ(psx_mod_read_digital_pad(0, nullptr, 0, &mask), 0);
}

}  // namespace

}  // namespace mod_pad_hooks_wiring_test
