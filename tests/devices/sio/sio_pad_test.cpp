// Pad protocols as byte transcripts: digital and analog polls, the DualShock configuration
// commands, rumble mapping, JogCon, neGcon, mouse and GunCon, and the host-side setters.
#include "sio_fixture.h"

#include "support/scratch_dir.h"

namespace sio_pad_test {

namespace {

using namespace siotest;

class SioPad : public SioTest {
protected:
    // 01 43 00 01 00: enter configuration mode.
    static void enter_config() { transfer({0x01, 0x43, 0x00, 0x01, 0x00}); }
    static void leave_config() { transfer({0x01, 0x43, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); }
};

TEST_F(SioPad, DigitalPollAnswersIdAndButtonsAndLeavesTheLastByteUnacknowledged) {
    sio_set_pad_state(0xBEEF);
    const auto got = transfer({0x01, 0x42, 0x00, 0x00, 0x00});
    EXPECT_EQ(got, expect_bytes({0xFF, 0x41, 0x5A, 0xEF, 0xBE}, 4)) << hex(got);
}

TEST_F(SioPad, AnalogPollSendsRightStickThenLeftStick) {
    sio_set_pad_analog(0, 1, 0x10, 0x20, 0x30, 0x40);
    sio_set_pad_state(0xFFFE);
    const auto got = transfer({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(got, expect_bytes({0xFF, 0x73, 0x5A, 0xFE, 0xFF, 0x30, 0x40, 0x10, 0x20}, 8)) << hex(got);
}

TEST_F(SioPad, ConfigurationSwitchesToLockedAnalog) {
    enter_config();
    EXPECT_EQ(sio_get_pad_config_mode(0), 1);
    const auto set = transfer({0x01, 0x44, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(set, expect_bytes({0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}, 8)) << hex(set);
    leave_config();
    EXPECT_EQ(sio_get_pad_config_mode(0), 0);
    EXPECT_EQ(sio_get_pad_analog(0), 1);
    EXPECT_EQ(sio_get_pad_mode_locked(0), 1);
    EXPECT_EQ(sio_toggle_pad_mode(0), 0) << "a locked pad ignores the host's mode toggle";
    const auto poll = transfer({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(poll.size(), 9u);
    EXPECT_EQ(poll[1].rx, 0x73);
    EXPECT_TRUE(poll[7].ack);
    EXPECT_FALSE(poll[8].ack);
}

TEST_F(SioPad, ConfigurationQueryRepliesDependOnTheirArgument) {
    struct Case {
        uint8_t command;
        uint8_t argument;
        std::vector<uint8_t> reply;  // after the FF of the address byte
    };
    const Case cases[] = {
        {0x46, 0x01, {0xF3, 0x5A, 0x00, 0x00, 0x01, 0x01, 0x01, 0x14}},
        {0x46, 0x00, {0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}},
        {0x47, 0x00, {0xF3, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}},
        {0x47, 0x02, {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {0x4C, 0x01, {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00}},
        {0x4C, 0x00, {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {0x45, 0x00, {0xF3, 0x5A, 0x01, 0x02, 0x00, 0x02, 0x01, 0x00}},
        {0x4F, 0x00, {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    enter_config();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.command) << " " << int(c.argument));
        const auto got = transfer({0x01, c.command, 0x00, c.argument, 0, 0, 0, 0, 0});
        std::vector<uint8_t> want = {0xFF};
        want.insert(want.end(), c.reply.begin(), c.reply.end());
        EXPECT_EQ(got, expect_bytes(want, 8)) << hex(got);
    }
}

TEST_F(SioPad, UnsupportedConfigurationCommandsGetNoAnswer) {
    enter_config();
    for (uint8_t command : {0x40, 0x48, 0x4B, 0x4E, 0x50}) {
        const auto got = transfer({0x01, command, 0x00});
        EXPECT_EQ(got[1], (Exchange{0xFF, false})) << std::hex << int(command);
        EXPECT_EQ(got[2], (Exchange{0xFF, false})) << "the pad dropped out of the transfer";
    }
}

TEST_F(SioPad, ConfigurationCommandsOutsideConfigurationModeSendTheIdWithoutAck) {
    const auto got = transfer({0x01, 0x45, 0x00});
    EXPECT_EQ(got[1], (Exchange{0x41, false}));
    EXPECT_EQ(got[2], (Exchange{0xFF, false}));
}

TEST_F(SioPad, RumbleMappingRoutesPollBytesToTheMotors) {
    sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
    enter_config();
    transfer({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    const auto mapped = transfer({0x01, 0x4D, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(mapped[3].rx, 0x00) << "small motor on the fourth byte";
    EXPECT_EQ(mapped[4].rx, 0x01) << "large motor on the fifth";
    EXPECT_EQ(mapped[5].rx, 0xFF);
    transfer({0x01, 0x4D, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    leave_config();
    transfer({0x01, 0x42, 0x00, 0x80, 0xC0, 0x00, 0x00, 0x00, 0x00});
    uint8_t small_motor = 0, large_motor = 0;
    sio_get_pad_rumble(0, &small_motor, &large_motor);
    EXPECT_EQ(small_motor, 0x80);
    EXPECT_EQ(large_motor, 0xC0);
}

TEST_F(SioPad, TypeRequestWaitsUntilTheGameLeavesConfigurationMode) {
    enter_config();
    sio_request_pad_type(0, 1);
    transfer({0x01, 0x42, 0x00, 0x00, 0x00});
    EXPECT_EQ(sio_get_pad_analog(0), 0) << "still pending in configuration mode";
    leave_config();
    EXPECT_EQ(sio_get_pad_analog(0), 0) << "applied only at the next address byte";
    const auto got = transfer({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(got[1].rx, 0x73);
}

TEST_F(SioPad, ToggleBeforeTheNextAddressByteCancelsTheFirst) {
    EXPECT_EQ(sio_toggle_pad_mode(0), 1);
    EXPECT_EQ(sio_toggle_pad_mode(0), 1);
    transfer({0x01, 0x42, 0, 0, 0});
    EXPECT_EQ(sio_get_pad_analog(0), 0);
    EXPECT_EQ(sio_toggle_pad_mode(0), 1);
    transfer({0x01, 0x42, 0, 0, 0});
    EXPECT_EQ(sio_get_pad_analog(0), 1);
}

TEST_F(SioPad, NonConfigurablePadAnswersUnknownCommandsByModel) {
    sio_set_pad_config_capable(0, 0);
    EXPECT_EQ(transfer({0x01, 0x43, 0x00})[1], (Exchange{0x41, false}));
    testsupport::ScopedEnv pinf("PSX_INPUT_ROUTE_PAD_COMMAND_MODEL", "pin-f");
    sio_init();
    sio_connect_pad(0);
    sio_set_pad_config_capable(0, 0);
    EXPECT_EQ(transfer({0x01, 0x43, 0x00})[1], (Exchange{0xFF, false}));
}

TEST_F(SioPad, DisconnectedOrWrongPortGetsNoAnswer) {
    sio_set_pad_connected(0, 0);
    EXPECT_EQ(transfer({0x01, 0x42})[0], (Exchange{0xFF, false}));
    sio_set_pad_connected(0, 1);
    EXPECT_EQ(transfer({0x01, 0x42}, 1)[0], (Exchange{0xFF, false})) << "nothing on port 2";
}

TEST_F(SioPad, SwappedPadsAnswerOnPortTwoOnly) {
    sio_set_pads_swapped(1);
    EXPECT_EQ(transfer({0x01, 0x42})[0], (Exchange{0xFF, false}));
    const auto got = transfer({0x01, 0x42, 0, 0, 0}, 1);
    EXPECT_EQ(got, expect_bytes({0xFF, 0x41, 0x5A, 0xFF, 0xFF}, 4)) << hex(got);
}

TEST_F(SioPad, MouseMotionBeyondOnePollCarriesOver) {
    sio_set_port_device(0, 1);
    sio_mouse_add_motion(0, 300, -5);
    sio_set_mouse_buttons(0, 1, 0);
    const auto first = transfer({0x01, 0x42, 0, 0, 0, 0, 0});
    EXPECT_EQ(first, expect_bytes({0xFF, 0x12, 0x5A, 0xFF, 0xF4, 127, 0xFB}, 6)) << hex(first);
    sio_set_mouse_buttons(0, 0, 0);
    EXPECT_EQ(transfer({0x01, 0x42, 0, 0, 0, 0, 0})[5].rx, 127);
    const auto third = transfer({0x01, 0x42, 0, 0, 0, 0, 0});
    EXPECT_EQ(third[4].rx, 0xFC) << "left button released";
    EXPECT_EQ(third[5].rx, 46);
    EXPECT_EQ(third[6].rx, 0);
}

TEST_F(SioPad, SpecialDevicesAnswerWithTheirOwnIdAndState) {
    sio_set_port_device(0, 3);
    sio_set_guncon_state(0, 0xDFFF, 0x0123, 0x0045);
    auto got = transfer({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(got, expect_bytes({0xFF, 0x63, 0x5A, 0xFF, 0xDF, 0x23, 0x01, 0x45, 0x00}, 8)) << hex(got);
    sio_set_port_device(0, 2);
    sio_set_negcon_state(0, 0x0000, 0x90, 0x11, 0x22, 0x33);
    got = transfer({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(got, expect_bytes({0xFF, 0x23, 0x5A, 0x07, 0xC7, 0x90, 0x11, 0x22, 0x33}, 8)) << hex(got);
    EXPECT_EQ(transfer({0x01, 0x43, 0})[1], (Exchange{0xFF, false})) << "only polls";
}

TEST_F(SioPad, NegconTypePadSendsTwistAndAnalogButtons) {
    sio_set_pad_type(0, 3, 0x70, 0x80, 0x80, 0x80);
    sio_set_pad_negcon(0, 0x01, 0x02, 0x03);
    const auto got = transfer({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(got, expect_bytes({0xFF, 0x23, 0x5A, 0xFF, 0xFF, 0x70, 0x01, 0x02, 0x03}, 8)) << hex(got);
    EXPECT_EQ(transfer({0x01, 0x43, 0})[1], (Exchange{0x23, false}));
}

TEST_F(SioPad, JogconReportsPositionDirectionAndMotorCommand) {
    sio_set_pad_type(0, 2, 0x85, 0x80, 0x80, 0x80);
    enter_config();
    transfer({0x01, 0x4D, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    leave_config();
    sio_set_pad_sticks(0, 0x88, 0x80, 0x80, 0x80);  // the 0x43 above polled position 5
    auto got = transfer({0x01, 0x42, 0x00, 0x3A, 0, 0, 0, 0, 0});
    EXPECT_EQ(got[1].rx, 0xE3);
    EXPECT_EQ(got[5].rx, 0x08) << "position";
    EXPECT_EQ(got[6].rx, 0x00) << "sign";
    EXPECT_EQ(got[7].rx, 0x01) << "grew since the last poll";
    uint8_t command = 0, force = 0;
    sio_get_pad_jogcon_motor(0, &command, &force);
    EXPECT_EQ(command, 0x3);
    EXPECT_EQ(force, 0xA);
    sio_set_pad_sticks(0, 0x70, 0x80, 0x80, 0x80);
    got = transfer({0x01, 0x42, 0x00, 0x00, 0, 0, 0, 0, 0});
    EXPECT_EQ(got[5].rx, 0xF0);
    EXPECT_EQ(got[6].rx, 0xFF);
    EXPECT_EQ(got[7].rx, 0x32) << "command nibble from the previous poll, shrank";
}

TEST_F(SioPad, PressStatisticsCountNewPressesAndResetOnTypeChange) {
    PSXResolvedDigitalPad stats{};
    ASSERT_EQ(sio_get_resolved_digital_pad(0, &stats), 1);
    const uint32_t identity = stats.identity;
    sio_set_pad_state(0xFFF7);  // start
    sio_set_pad_state(0xFFF7);
    sio_set_pad_state(0xFFFF);
    sio_set_pad_state(0xBFF7);  // start again and cross
    ASSERT_EQ(sio_get_resolved_digital_pad(0, &stats), 1);
    EXPECT_EQ(stats.presses[3], 2u);
    EXPECT_EQ(stats.presses[14], 1u);
    EXPECT_EQ(stats.pressed, 0x4008u);
    sio_set_pad_analog(0, 1, 0x80, 0x80, 0x80, 0x80);
    EXPECT_EQ(sio_get_resolved_digital_pad(0, &stats), 0) << "analog pads have none";
    sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
    ASSERT_EQ(sio_get_resolved_digital_pad(0, &stats), 1);
    EXPECT_EQ(stats.presses[3], 0u);
    EXPECT_EQ(stats.pressed, 0x4008u) << "held buttons do not count again";
    EXPECT_NE(stats.identity, identity);
}

TEST_F(SioPad, PortsWithoutAPadAreIgnoredAndReadNeutral) {
    for (const int port : {2, -1}) {
        sio_set_pad_state_slot(port, 0x0000);
        sio_set_pad_sticks(port, 1, 2, 3, 4);
        sio_set_pad_type(port, 1, 0, 0, 0, 0);
        sio_set_port_device(port, 1);
        sio_set_pad_connected(port, 1);
        EXPECT_EQ(sio_get_pad_buttons_slot(port), 0xFFFF);
        EXPECT_EQ(sio_get_pad_analog(port), 0);
        EXPECT_EQ(sio_get_port_device(port), 0);
        EXPECT_EQ(sio_get_pad_connected(port), 0);
        uint8_t sticks[4] = {};
        sio_get_pad_sticks(port, sticks);
        EXPECT_EQ(sticks[0], 0x80);
    }
    // The second port's pad is a record of its own.
    sio_set_pad_state_slot(1, 0x0000);
    sio_set_pad_type(1, 1, 1, 2, 3, 4);
    EXPECT_EQ(sio_get_pad_buttons(), 0xFFFF);
    EXPECT_EQ(sio_get_pad_analog(0), 0);
    uint8_t sticks[4] = {};
    sio_get_pad_sticks(0, sticks);
    EXPECT_EQ(sticks[3], 0x80);
}

TEST_F(SioPad, LegacyConfigurationAnswersFixedTables) {
    sio_set_legacy_cfg(1);
    auto got = transfer({0x01, 0x43, 0x00, 0x01, 0, 0, 0, 0, 0});
    EXPECT_EQ(got, expect_bytes({0xFF, 0xF3, 0x5A, 0, 0, 0, 0, 0, 0}, 8)) << hex(got);
    EXPECT_EQ(sio_get_pad_config_mode(0), 0) << "legacy answers never enter configuration mode";
    got = transfer({0x01, 0x46, 0x00, 0x01, 0, 0, 0, 0, 0});
    EXPECT_EQ(got, expect_bytes({0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}, 8)) << hex(got);
}

TEST_F(SioPad, FirstPollAnswersZeroOnceUnderTheDigitalAckModel) {
    testsupport::ScopedEnv model("PSX_INPUT_ROUTE_PAD_ACK_MODEL", "octoshock-2.2.2-digital");
    sio_init();
    sio_connect_pad(0);
    ctrl(kSelect);
    sio_write(DATA, 0x01);
    sio_advance(kByteCycles);
    EXPECT_EQ(sio_peek_rx_data(), 0x00);
    EXPECT_EQ(sio_cycles_to_irq(0xFFFFFFFFu), 64u) << "a 64-cycle pulse";
    ctrl(0);
    EXPECT_EQ(transfer({0x01})[0].rx, 0xFF);
}

}  // namespace

namespace {

using namespace siotest;

class SioPadModeModel : public SioTest {};

TEST_F(SioPadModeModel, AnalogButtonFlipsTheModeOnAPressEdge) {
    struct Case {
        const char* model;
        bool applied_at_press;  // without waiting for the end of a port-1 selection
    };
    for (const Case& c : {Case{"octoshock-2.4.2", false}, Case{"nymashock-1.29.0", true}}) {
        SCOPED_TRACE(c.model);
        testsupport::ScopedEnv env("PSX_INPUT_ROUTE_MODE_MODEL", c.model);
        sio_init();
        sio_connect_pad(0);
        sio_set_pad_mode_button(0, 1);
        EXPECT_EQ(sio_get_pad_analog(0), c.applied_at_press ? 1 : 0);
        transfer({0x01, 0x42, 0, 0, 0});
        EXPECT_EQ(sio_get_pad_analog(0), 1) << "the end of a port-1 selection samples the button";
        transfer({0x01, 0x42, 0, 0, 0});
        EXPECT_EQ(sio_get_pad_analog(0), 1) << "a held button flips once";
        sio_set_pad_mode_button(0, 0);
        transfer({0x01, 0x42, 0, 0, 0});
        sio_set_pad_mode_button(0, 1);
        transfer({0x01, 0x42, 0, 0, 0});
        EXPECT_EQ(sio_get_pad_analog(0), 0);
    }
}

TEST_F(SioPadModeModel, WithoutAModelTheButtonIsIgnored) {
    sio_set_pad_mode_button(0, 1);
    transfer({0x01, 0x42, 0, 0, 0});
    EXPECT_EQ(sio_get_pad_analog(0), 0);
    EXPECT_EQ(sio_get_pad_mode_button(0), 0);
}

}  // namespace

}  // namespace sio_pad_test
