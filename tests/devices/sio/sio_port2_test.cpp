// The second controller port as byte transcripts: the digital pad that the port-2 override, input
// routes and held pads drive, both pads under the port swap, and the port-2 override end to end.
#include "sio_fixture.h"

#include "devices/input/host_input_reset.h"
#include "devices/input/pads/pad_sampling.h"
#include "support/scratch_dir.h"

namespace sio_port2_test {

namespace {

using namespace siotest;

class SioPort2 : public SioTest {
protected:
    void SetUp() override {
        SioTest::SetUp();
        host_input_reset();
    }
    void TearDown() override {
        host_input_reset();
        SioTest::TearDown();
    }
    static std::vector<Exchange> poll(int port) { return transfer({0x01, 0x42, 0x00, 0x00, 0x00}, port); }
};

TEST_F(SioPort2, EachPortAnswersWithItsOwnPad) {
    struct Case {
        const char* name;
        bool second_connected;
        bool swapped;
        std::vector<Exchange> port1, port2;
    };
    const std::vector<Exchange> first = expect_bytes({0xFF, 0x41, 0x5A, 0xFE, 0xFF}, 4);
    const std::vector<Exchange> second = expect_bytes({0xFF, 0x41, 0x5A, 0xEF, 0xFF}, 4);
    const std::vector<Exchange> nobody = expect_bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0);
    const Case cases[] = {
        {"no second pad", false, false, first, nobody},
        {"second pad", true, false, first, second},
        {"swapped without a second pad", false, true, nobody, first},
        {"swapped with a second pad", true, true, second, first},
    };
    for (const Case& c : cases) {
        sio_init();
        sio_connect_pad(0);
        sio_set_pad_state_slot(0, 0xFFFE);
        sio_set_pad_connected(1, c.second_connected ? 1 : 0);
        sio_set_pad_state_slot(1, 0xFFEF);
        sio_set_pads_swapped(c.swapped ? 1 : 0);
        EXPECT_EQ(poll(0), c.port1) << c.name << ": " << hex(poll(0));
        EXPECT_EQ(poll(1), c.port2) << c.name << ": " << hex(poll(1));
    }
}

TEST_F(SioPort2, SecondPadKeepsItsOwnStateAndOtherIndicesStayNeutral) {
    sio_set_pad_connected(1, 1);
    sio_set_pad_analog(1, 1, 0x10, 0x20, 0x30, 0x40);
    sio_set_pad_state_slot(1, 0x7FFF);
    EXPECT_EQ(sio_get_pad_analog(0), 0);
    EXPECT_EQ(sio_get_pad_analog(1), 1);
    EXPECT_EQ(sio_get_pad_buttons_slot(0), 0xFFFF);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0x7FFF);
    const auto got = transfer({0x01, 0x42, 0, 0, 0, 0, 0, 0, 0}, 1);
    EXPECT_EQ(got, expect_bytes({0xFF, 0x73, 0x5A, 0xFF, 0x7F, 0x30, 0x40, 0x10, 0x20}, 8)) << hex(got);
    sio_set_pad_state_slot(2, 0x0000);
    sio_set_pad_connected(-1, 1);
    EXPECT_EQ(sio_get_pad_buttons_slot(2), 0xFFFF);
    EXPECT_EQ(sio_get_pad_connected(2), 0);
    EXPECT_EQ(sio_get_pad_connected(-1), 0);
}

TEST_F(SioPort2, PendingTypeOfThePort1PadStillAppliesAtAPort2AddressByte) {
    sio_request_pad_type(0, 1);
    poll(1);
    EXPECT_EQ(sio_get_pad_analog(0), 1);
}

TEST_F(SioPort2, Port2OverrideDrivesAConnectedDigitalPadAndReleasesItOnce) {
    apply_input_override_port(0xFFEF);
    EXPECT_EQ(sio_get_pad_connected(1), 1);
    EXPECT_EQ(poll(1), expect_bytes({0xFF, 0x41, 0x5A, 0xEF, 0xFF}, 4)) << hex(poll(1));
    apply_input_override_port(-1);
    EXPECT_EQ(poll(1), expect_bytes({0xFF, 0x41, 0x5A, 0xFF, 0xFF}, 4)) << hex(poll(1));
    sio_set_pad_state_slot(1, 0xFFFE);
    apply_input_override_port(-1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFE) << "released once, then left alone";
}

TEST_F(SioPort2, HeldPadsPressBothPorts) {
    testsupport::ScopedEnv hold("PSX_HOLD_PADS", "fff7,ffef");
    testing::internal::CaptureStdout();
    env_pad_hold_apply();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(poll(0), expect_bytes({0xFF, 0x41, 0x5A, 0xF7, 0xFF}, 4)) << hex(poll(0));
    EXPECT_EQ(poll(1), expect_bytes({0xFF, 0x41, 0x5A, 0xEF, 0xFF}, 4)) << hex(poll(1));
}

}  // namespace

}  // namespace sio_port2_test
