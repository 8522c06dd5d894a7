// Override words into the serial port: input routes that take the word or own both ports, the
// presentation policy asked for the mode, the self-check's notes, and the Start diagnostics of the
// local pad.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "devices/input/pads/controller_policy.h"
#include "devices/input/pads/gamepad_map.h"
#include "devices/input/host_input_reset.h"
#include "devices/input/input_host_hooks.h"
#include "devices/input/pads/pad_apply.h"
#include "devices/input/pads/pad_sampling.h"
#include "devices/input/pads/player_devices.h"
#include "devices/sio/sio.h"
#include "virtual_pad.h"

namespace pad_override_test {

namespace {

struct Record {
    std::vector<std::string> notes;
    std::vector<std::string> start;
    bool dualshock_route = false;
    bool owns_ports = false;
    int port2 = -1;
    uint32_t policy_answer = 0;
    PsxControllerPolicyQuery query{};
    int queries = 0;
};
Record* s_rec = nullptr;

std::string text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text(const char* format, ...) {
    char buf[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

InputHostHooks recording_hooks() {
    InputHostHooks h{};
    h.selfcheck_note_pad = [](int slot, uint16_t buttons, const uint8_t s[4], int type) {
        s_rec->notes.push_back(text("%d %04x %02x %02x %02x %02x %d", slot, buttons, s[0], s[1], s[2], s[3], type));
    };
    h.input_route_release_dualshock = [](int) { return s_rec->dualshock_route ? 1 : 0; };
    h.input_route_owns_ports = [] { return s_rec->owns_ports ? 1 : 0; };
    h.input_route_release_port2 = [](uint16_t* buttons) {
        if (s_rec->port2 < 0) return 0;
        *buttons = uint16_t(s_rec->port2);
        return 1;
    };
    h.start_consumer_enabled = [] { return 1; };
    h.start_consumer_offline_frame = [] { return 7u; };
    h.start_consumer_note = [](int slot, uint32_t frame, uint16_t buttons) {
        s_rec->start.push_back(text("note %d %u %04x", slot, frame, buttons));
    };
    h.start_bisect_enabled = [] { return 1; };
    h.start_bisect_log = [](const char* path, uint32_t frame, int sdl, int cap, int deb, int sio, int latch, int tip,
                            int resim) {
        s_rec->start.push_back(text("bisect %s %u %d %d %d %d %d %d %d", path, frame, sdl, cap, deb, sio, latch, tip, resim));
    };
    return h;
}

uint32_t answer_policy(const PsxControllerPolicyQuery* q) {
    s_rec->query = *q;
    ++s_rec->queries;
    return s_rec->policy_answer;
}

class PadOverride : public testing::Test {
protected:
    void SetUp() override {
        host_input_reset();
        sio_init();
        sio_connect_pad(0);
        s_rec = &rec_;
        const InputHostHooks h = recording_hooks();
        input_set_host_hooks(&h);
    }
    void TearDown() override {
        host_input_reset();
        sio_init();
        s_rec = nullptr;
    }
    Record rec_;
};

TEST_F(PadOverride, InputRoutesTakeTheWordBeforeThePlayer) {
    struct Case {
        const char* name;
        bool dualshock, owns;
        int port2;
        uint16_t port1_buttons, port2_buttons;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {"a DualShock route applies the word itself", true, true, 0xFFFE, 0xFFFF, 0xFFFF, {}},
        {"a route owning the ports", false, true, -1, 0xFFAF, 0xFFFF, {"0 ffaf 80 80 80 80 0"}},
        {"a route owning both ports with a port-2 word", false, true, 0xFFFE, 0xFFAF, 0xFFFE,
         {"0 ffaf 80 80 80 80 0", "1 fffe 80 80 80 80 0"}},
        {"no route: the player's analog mode", false, false, 0xFFFE, 0xFFAF, 0xFFFF, {"0 ffaf 80 ff 80 80 1"}},
    };
    for (const Case& c : cases) {
        sio_init();
        sio_connect_pad(0);
        rec_ = Record{};
        rec_.dualshock_route = c.dualshock;
        rec_.owns_ports = c.owns;
        rec_.port2 = c.port2;
        input_players()[0].pad_mode = PAD_MODE_ANALOG;
        apply_input_override_to_sio(0xFFAF);  // Up and Down held
        EXPECT_EQ(sio_get_pad_buttons_slot(0), c.port1_buttons) << c.name;
        EXPECT_EQ(sio_get_pad_buttons_slot(1), c.port2_buttons) << c.name;
        EXPECT_EQ(sio_get_pad_connected(1), c.port2 >= 0 && c.owns && !c.dualshock ? 1 : 0) << c.name;
        EXPECT_EQ(rec_.notes, c.notes) << c.name;
    }
}

TEST_F(PadOverride, PolicyPicksTheModeOfAnOverrideWord) {
    ASSERT_EQ(psx_mod_set_controller_presentation_policy(0, answer_policy, 1, 0), 1);
    struct Case {
        int pad_mode;
        int word;
        uint32_t answer;
        uint32_t asked;
        uint32_t dpad;
        std::vector<int> sticks;
        const char* log;
    };
    const Case cases[] = {
        {PAD_MODE_DIGITAL, 0xFFDF, 1, 2, 1, {0xFF, 0x80, 0x80, 0x80}, ""},  // digital asked, analog given
        {PAD_MODE_ANALOG, 0xBFFF, 2, 1, 0, {0x80, 0x80, 0x80, 0x80}, ""},   // analog asked, digital given
        {PAD_MODE_ANALOG, 0xFFEF, 3, 1, 1, {0x80, 0x00, 0x80, 0x80},
         "psxzorv: mod controller policy returned invalid mode 3 (player 1)\n"},
    };
    for (const Case& c : cases) {
        input_players()[0].pad_mode = c.pad_mode;
        rec_.policy_answer = c.answer;
        rec_.queries = 0;
        testing::internal::CaptureStderr();
        apply_input_override_to_sio(c.word);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        ASSERT_EQ(rec_.queries, 1);
        const PsxControllerPolicyQuery& q = rec_.query;
        EXPECT_EQ(q.struct_size, 48u);
        EXPECT_EQ(q.player, 1u);
        EXPECT_EQ(q.slot, 0u);
        EXPECT_EQ(q.requested_mode, c.asked);
        EXPECT_EQ(q.default_mode, c.asked);
        EXPECT_EQ(q.stick_active, 0u);
        EXPECT_EQ(q.dpad_active, c.dpad) << std::hex << c.word;
        EXPECT_EQ(q.buttons, uint32_t(c.word));
        uint8_t s[4];
        sio_get_pad_sticks(0, s);
        EXPECT_EQ((std::vector<int>{s[0], s[1], s[2], s[3]}), c.sticks) << std::hex << c.word;
    }
}

TEST_F(PadOverride, LocalPadIsNotedForTheSelfCheckAndTheStartDiagnostics) {
    testsupport::GamepadSubsystem sdl;
    ASSERT_TRUE(sdl.ok()) << SDL_GetError();
    testsupport::load_builtin_default_map();
    testsupport::VirtualPad pad("Start Pad");
    ASSERT_TRUE(pad.ok());
    set_player_device("gamepad", PAD_MODE_DIGITAL);
    refresh_player_devices();
    pad.button(6, true);  // start
    sample_pad_into_sio(-1);
    EXPECT_EQ(rec_.notes, (std::vector<std::string>{"0 fff7 80 80 80 80 0"}));
    // The serial port already holds the pad when the bisection samples it.
    EXPECT_EQ(rec_.start, (std::vector<std::string>{"note 0 7 fff7", "bisect offline 7 1 1 1 1 1 0 0"}));
}

TEST(PadApply, NegconCarriesItsTwistAndAnalogButtons) {
    struct Case {
        PsxNetPad pad;
        std::vector<int> sticks, negcon;
    };
    const Case cases[] = {
        {{0xFFFE, {0x11, 0x22, 0x33, 0x44}, 3, 1}, {0x11, 0x80, 0x80, 0x80}, {0x33, 0x44, 0x22}},
        {{0xFFFE, {0x11, 0x22, 0x33, 0x44}, 1, 1}, {0x11, 0x22, 0x33, 0x44}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        sio_init();
        sio_set_pad_negcon(0, 9, 9, 9);
        psx_pad_update_input(0, &c.pad);
        psx_pad_update_input(1, &c.pad);
        uint8_t s[4], n[3];
        sio_get_pad_sticks(0, s);
        sio_get_pad_negcon(0, n);
        EXPECT_EQ((std::vector<int>{s[0], s[1], s[2], s[3]}), c.sticks);
        EXPECT_EQ((std::vector<int>{n[0], n[1], n[2]}), c.negcon);
        EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFF) << "only slot 0 is served";
    }
}

}  // namespace

}  // namespace pad_override_test
