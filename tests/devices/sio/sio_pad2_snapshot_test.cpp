// Port 2's pad in the serial-port savestate section: a block while it is connected, a poll taken
// in the middle that continues identically after a restore, sections without it, refused blocks.
#include "sio_fixture.h"

#include "devices/sio/sio_snapshot.h"

namespace sio_pad2_snapshot_test {

namespace {

using namespace siotest;
using Bytes = std::vector<uint8_t>;

Bytes save_section() {
    Bytes image(sio_snapshot_bytes());
    sio_snapshot_write(image.data());
    return image;
}

class SioPad2Snapshot : public SioTest {
protected:
    // Port 2's digital pad holding `buttons`.
    static void connect_port2(uint16_t buttons) {
        sio_set_pad_connected(1, 1);
        sio_set_pad_analog(1, 0, 0x80, 0x80, 0x80, 0x80);
        sio_set_pad_state_slot(1, buttons);
    }
};

TEST_F(SioPad2Snapshot, TheBlockFollowsTheTailOnlyWhilePort2IsConnected) {
    const uint32_t without = sio_snapshot_bytes();
    EXPECT_EQ(save_section().size(), without);
    connect_port2(0xFFEF);
    const Bytes image = save_section();
    ASSERT_EQ(image.size(), without + 31u);
    EXPECT_EQ(Bytes(image.begin() + without, image.begin() + without + 4), (Bytes{'P', 'A', 'D', '2'}));
    EXPECT_EQ(sio_snapshot_shape_ok(without), 1);
    EXPECT_EQ(sio_snapshot_shape_ok(without + 31), 1);
    EXPECT_EQ(sio_snapshot_shape_ok(without + 30), 0);
}

TEST_F(SioPad2Snapshot, APollOfPort2ContinuesIdenticallyAfterARestore) {
    connect_port2(0xFFEF);
    ctrl(uint16_t(kSelect | kPort2));
    send({0x01, 0x42});  // the pad is in the middle of its reply
    const Bytes image = save_section();
    const std::vector<Exchange> first = send({0x00, 0x00});
    ctrl(0);

    sio_init();
    sio_connect_pad(0);
    ASSERT_EQ(sio_get_pad_connected(1), 0);
    ASSERT_EQ(sio_snapshot_read(image.data(), uint32_t(image.size())), 1);
    EXPECT_EQ(sio_get_pad_connected(1), 1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFEF);
    EXPECT_EQ(save_section(), image);
    const std::vector<Exchange> again = send({0x00, 0x00});
    ctrl(0);
    EXPECT_EQ(again, first) << hex(first) << " / " << hex(again);
}

TEST_F(SioPad2Snapshot, ASectionWithoutTheBlockLeavesPort2AsItIs) {
    const Bytes image = save_section();
    connect_port2(0xFFDF);
    ASSERT_EQ(sio_snapshot_read(image.data(), uint32_t(image.size())), 1);
    EXPECT_EQ(sio_get_pad_connected(1), 1);
    EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFDF);
}

TEST_F(SioPad2Snapshot, RefusedBlocksChangeNothing) {
    connect_port2(0xFFEF);
    const Bytes image = save_section();
    const uint32_t block = uint32_t(image.size()) - 31;
    const struct {
        const char* name;
        uint32_t at;
        uint8_t value;
    } cases[] = {{"tag", block, 'X'},
                 {"connection", block + 4, 2},
                 {"pad type", block + 5, 4},
                 {"phase", block + 8, 3},
                 {"reply length", block + 20, 9},
                 {"analog kind", block + 24, 0},
                 {"mode lock", block + 30, 2}};
    for (const auto& c : cases) {
        Bytes bad = image;
        bad[c.at] = c.value;
        sio_set_pad_state_slot(1, 0xFFFE);
        EXPECT_EQ(sio_snapshot_validate(bad.data(), uint32_t(bad.size())), 0) << c.name;
        EXPECT_EQ(sio_snapshot_read(bad.data(), uint32_t(bad.size())), 0) << c.name;
        EXPECT_EQ(sio_get_pad_buttons_slot(1), 0xFFFE) << c.name;
    }
}

}  // namespace

}  // namespace sio_pad2_snapshot_test
