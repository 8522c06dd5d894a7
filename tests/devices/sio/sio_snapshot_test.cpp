// Serial-port savestate section and replay snapshot: shapes, a round trip taken mid-transfer of a
// card write that continues identically, the older shapes, model switches and refused fields.
#include "sio_fixture.h"

#include "devices/sio/sio_snapshot.h"
#include "runtime/pst_writer.h"
#include "tests/devices/snapshot_patch.h"
#include "support/scratch_dir.h"

namespace sio_snapshot_test {

namespace {

using namespace siotest;
using B = std::vector<uint8_t>;
using snaptest::FieldPatch;
using snaptest::patched;

B save() {
    B image(sio_snapshot_bytes());
    sio_snapshot_write(image.data());
    return image;
}

int load(const B& image) { return sio_snapshot_read(image.data(), uint32_t(image.size())); }

B prefix(const B& image, size_t n) { return B(image.begin(), image.begin() + long(n)); }

std::vector<uint8_t> write_bytes(uint16_t sector, uint8_t seed) {
    std::vector<uint8_t> bytes = {0x81, 'W', 0x00, 0x00, uint8_t(sector >> 8), uint8_t(sector)};
    uint8_t sum = uint8_t((sector >> 8) ^ sector);
    for (int i = 0; i < 128; ++i) {
        bytes.push_back(uint8_t(seed + i * 5));
        sum ^= bytes.back();
    }
    bytes.insert(bytes.end(), {sum, 0x00, 0x00, 0x00});
    return bytes;
}

class SioSnapshot : public SioTest {
protected:
    void SetUp() override {
        SioTest::SetUp();
        dir = std::make_unique<testsupport::ScratchDir>("sio-snapshot");
        memcard_init(dir->path().c_str());
        ASSERT_EQ(memcard_is_present(0), 1);
    }
    void TearDown() override {
        SioTest::TearDown();
        dir.reset();
    }

    std::unique_ptr<testsupport::ScratchDir> dir;
};

TEST_F(SioSnapshot, SizesAndShapesWithoutReferenceModels) {
    EXPECT_EQ(sio_snapshot_bytes(), 553u);
    EXPECT_EQ(sio_replay_snapshot_bytes(), 549u);
    for (uint32_t n : {553u, 551u, 549u, 541u}) EXPECT_EQ(sio_snapshot_shape_ok(n), 1) << n;
    for (uint32_t n : {0u, 540u, 542u, 548u, 550u, 552u, 554u}) EXPECT_EQ(sio_snapshot_shape_ok(n), 0) << n;
    for (uint32_t n : {549u, 541u}) EXPECT_EQ(sio_replay_snapshot_shape_ok(n), 1) << n;
    for (uint32_t n : {553u, 548u, 540u}) EXPECT_EQ(sio_replay_snapshot_shape_ok(n), 0) << n;
    const B image = save();
    EXPECT_EQ(image[552], g_sio_pad.analog_kind);
    EXPECT_EQ(sio_snapshot_validate(image.data(), 553), 1);
    EXPECT_EQ(sio_snapshot_validate(nullptr, 553), 0);
    EXPECT_EQ(sio_replay_snapshot_validate(image.data(), 549), 1);
}

TEST_F(SioSnapshot, RoundTripMidCardWriteContinuesIdentically) {
    const std::vector<uint8_t> bytes = write_bytes(0x0021, 9);
    const size_t cut = 47;  // inside the sector data
    ctrl(kSelect);
    send(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
    sio_write(DATA, bytes[cut]);
    sio_advance(500);  // the next byte is half shifted
    ASSERT_EQ(g_sio.card.state, 14);
    ASSERT_NE(g_sio.shift_active, 0);
    const B image = save();
    const B replay = prefix(image, 549);

    auto rest = [&]() {
        std::vector<Exchange> out{finish(500)};
        const std::vector<Exchange> more = send(std::vector<uint8_t>(bytes.begin() + long(cut) + 1, bytes.end()));
        out.insert(out.end(), more.begin(), more.end());
        ctrl(0);
        return out;
    };
    const std::vector<Exchange> first = rest();
    ASSERT_EQ(first.back().rx, 'G');
    const uint32_t irqs = g_sio.irq_count;

    sio_init();
    sio_connect_pad(0);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(save(), image);
    EXPECT_EQ(g_sio.seq, g_sio.ack_seq) << "the byte sequence resumes at the last ACK";
    EXPECT_EQ(rest(), first) << hex(first);
    EXPECT_EQ(g_sio.irq_count, irqs);

    sio_init();
    ASSERT_EQ(sio_replay_snapshot_read(replay.data(), uint32_t(replay.size())), 1);
    B body(549);
    sio_replay_snapshot_write(body.data());
    EXPECT_EQ(body, replay);
}

TEST_F(SioSnapshot, OlderShapesFillTheMissingFields) {
    g_sio_pad.rumble_map[0] = 0x01;
    g_sio_pad.small_motor = 0x40;
    g_sio_pad.analog_kind = 2;
    g_sio_pad.mode_lock = 1;
    g_sio_pad.jog_previous = -5;
    g_sio_pad.jog_command = 3;
    g_sio_pad.jog_force = 7;
    const B image = save();

    ASSERT_EQ(load(prefix(image, 541)), 1);
    EXPECT_EQ(B(g_sio_pad.rumble_map, g_sio_pad.rumble_map + 6), B({0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(g_sio_pad.small_motor, 0);
    EXPECT_EQ(g_sio_pad.analog_kind, 1);
    EXPECT_EQ(g_sio_pad.mode_lock, 0);
    EXPECT_EQ(g_sio_pad.jog_previous, 0);

    ASSERT_EQ(load(prefix(image, 551)), 1);
    EXPECT_EQ(g_sio_pad.rumble_map[0], 0x01);
    EXPECT_EQ(g_sio_pad.small_motor, 0x40);
    EXPECT_EQ(g_sio_pad.jog_previous, -5);
    EXPECT_EQ(g_sio_pad.jog_command, 3);
    EXPECT_EQ(g_sio_pad.jog_force, 0);
    EXPECT_EQ(g_sio_pad.analog_kind, 1);
    EXPECT_EQ(g_sio_pad.mode_lock, 0);

    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(g_sio_pad.analog_kind, 2);
    EXPECT_EQ(g_sio_pad.mode_lock, 1);
    EXPECT_EQ(g_sio_pad.jog_force, 0);
}

TEST_F(SioSnapshot, ModelSwitchesMustMatch) {
    const B plain = save();
    g_sio_models.card_model = 1;
    EXPECT_EQ(sio_snapshot_bytes(), 549u + 16u + 3u);
    EXPECT_EQ(sio_snapshot_shape_ok(553), 0);
    EXPECT_EQ(sio_snapshot_shape_ok(541), 0) << "older shapes only without models";
    g_sio.pulse_left = 20;
    const B with_model = save();
    ASSERT_EQ(load(with_model), 1);
    EXPECT_EQ(g_sio.pulse_running, 1);
    B pulse = with_model;
    pst_store_u32(pulse.data() + 549, 33);
    EXPECT_EQ(load(pulse), 0) << "an ACK pulse beyond 32 cycles";
    B lock = with_model;
    lock[549 + 14] = 2;
    EXPECT_EQ(load(lock), 0);
    EXPECT_EQ(load(plain), 0);
    g_sio_models.card_model = 0;
    EXPECT_EQ(load(with_model), 0);
    EXPECT_EQ(load(plain), 1);
}


TEST_F(SioSnapshot, CorruptFieldsAreRefusedAndLeaveThePortUntouched) {
    ctrl(kSelect);
    send({0x81, 'R', 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(g_sio.card.state, 10);
    const B image = save();
    const FieldPatch cases[] = {
        {"pad type", 10, 1, 4},
        {"pad phase", 12, 4, 3},
        {"exchange port", 16, 4, 2},
        {"reply length", 28, 1, 9},
        {"reply index", 29, 1, 9},
        {"pending type request", 32, 2, 4},
        {"card state", 34, 4, 24},
        {"card slot", 38, 4, 2},
        {"card index", 175, 4, 129},
        {"card index at the end of a read", 175, 4, 128},
        {"card index negative", 175, 4, 0xFFFFFFFFu},
        {"slot 1 record state", 181, 4, 0xFFFFFFFFu},
        {"slot 2 record index", 324 + 137, 4, 129},
        {"addressed device", 467, 4, 3},
        {"selection kind", 509, 4, 4},
        {"JogCon command", 550, 1, 16},
        {"mode lock", 551, 1, 2},
        {"analog kind 0", 552, 1, 0},
        {"analog kind 3", 552, 1, 3},
    };
    const uint32_t seq = g_sio.seq;
    for (const FieldPatch& c : cases) {
        SCOPED_TRACE(c.field);
        const B bad = patched(image, c);
        EXPECT_EQ(sio_snapshot_validate(bad.data(), uint32_t(bad.size())), 0);
        EXPECT_EQ(load(bad), 0);
        EXPECT_EQ(save(), image);
        EXPECT_EQ(g_sio.seq, seq);
    }
    B write_state = image;
    pst_store_u32(write_state.data() + 34, 14);
    pst_store_u32(write_state.data() + 175, 0);
    EXPECT_EQ(load(write_state), 0) << "a write in progress reads the byte before its index";
    B two_tail = prefix(image, 551);
    two_tail[550] = 16;
    EXPECT_EQ(load(two_tail), 0);
    EXPECT_EQ(save(), image);
}

}  // namespace

}  // namespace sio_snapshot_test
