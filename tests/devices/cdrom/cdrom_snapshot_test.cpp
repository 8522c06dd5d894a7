// Drive savestate section: sizes and tags of every layout, a round trip taken mid-read that
// continues identically, the older layouts, restored deadlines and the refused corrupt fields.
#include "cdrom_fixture.h"

#include <cstring>

#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "runtime/clock/clock.h"
#include "runtime/pst_writer.h"
#include "tests/devices/snapshot_patch.h"

namespace cdrom_snapshot_test {

namespace {

using namespace cdtest;
using B = std::vector<uint8_t>;
using snaptest::FieldPatch;
using snaptest::patched;

B save() {
    B image(cdrom_snapshot_bytes());
    cdrom_snapshot_write(image.data());
    return image;
}

int load(const B& image) {
    const int ok = cdrom_snapshot_read(image.data(), uint32_t(image.size()));
    psx_devices_recompute_deadline();
    return ok;
}

B prefix(const B& image, uint32_t size) { return B(image.begin(), image.begin() + size); }

B sector_tail(uint32_t lba, size_t from) {
    const Bytes sector = iso_sector(lba);
    return B(sector.begin() + long(from), sector.end());
}

void put32(B& image, uint32_t offset, uint32_t value) { pst_store_u32(image.data() + offset, value); }

// What the guest sees of the next `sectors` interrupts: kind, cycle from `base`, response, data.
struct Seen {
    uint8_t kind;
    uint64_t at;
    B response;
    B data;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> follow(int sectors) {
    const uint64_t base = now();
    std::vector<Seen> seen;
    ack();
    for (int i = 0; i < sectors; ++i) {
        const Raise r = wait_raise();
        Seen s{r.kind, r.cycle - base, response(), fifo_bytes(2048)};
        seen.push_back(s);
        ack();
    }
    return seen;
}

class CdromSnapshot : public Drive {
protected:
    void SetUp() override { boot_standard(); }

    // ReadN at double speed; returns with the first sector delivered, 300 bytes taken from the
    // FIFO and the next sector held behind the unacknowledged interrupt.
    void mid_read() {
        ask(0x02, {0x00, 0x02, 0x00});
        ask(0x0E, {0x80});
        ask(0x06);
        ASSERT_EQ(wait_raise().kind, 1);
        run(225792 + 100);
        ASSERT_EQ(g_cdrom.held_ready, 1);
        response();
        fifo_bytes(300);
    }
};

TEST_F(CdromSnapshot, WritesVersionFiveWithEveryBlockTag) {
    ASSERT_EQ(cdrom_snapshot_bytes(), uint32_t(CDROM_SNAPSHOT_V5_BYTES));
    const B image = save();
    struct Tag {
        uint32_t offset;
        const char* text;
    };
    for (const Tag& t : {Tag{4935, "CDF2"}, Tag{23739, "CDF3"}, Tag{23744, "CDF4"}, Tag{23749, "CDF5"},
                         Tag{23761, "CDF6"}}) {
        EXPECT_EQ(std::memcmp(image.data() + t.offset, t.text, 4), 0) << t.text;
    }
    EXPECT_EQ(pst_load_u32(image.data() + 23765), 0u) << "no reference-model flags";
    for (uint32_t size : {4935u, 23739u, 23744u, 23749u, 23761u, 23770u}) {
        EXPECT_EQ(cdrom_snapshot_validate(image.data(), size), 1) << size;
    }
    for (uint32_t size : {0u, 4934u, 4936u, 23738u, 23760u, 23769u, 23771u}) {
        EXPECT_EQ(cdrom_snapshot_validate(image.data(), size), 0) << size;
    }
    EXPECT_EQ(cdrom_snapshot_validate(nullptr, 23770), 0);
    EXPECT_EQ(cdrom_snapshot_read(nullptr, 23770), 0);
}

TEST_F(CdromSnapshot, RoundTripMidReadContinuesIdentically) {
    mid_read();
    const B image = save();
    const uint32_t stat = i_stat;
    EXPECT_EQ(fifo_bytes(1748), sector_tail(0, 300));
    const std::vector<Seen> first = follow(4);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first[0].data, iso_sector(1)) << "the held sector follows";

    run(1000000);
    ASSERT_EQ(load(image), 1);
    i_stat = stat;
    EXPECT_EQ(save(), image) << "the restored drive writes the same bytes";
    EXPECT_EQ(fifo_bytes(1748), sector_tail(0, 300)) << "the FIFO resumes at 300";
    EXPECT_EQ(follow(4), first);
}

TEST_F(CdromSnapshot, VersionZeroRebuildsTheRingFromTheFifoWithStraightVolumes) {
    mid_read();
    g_cdrom.applied_volume[1] = 64;
    g_cdrom.pending_volume[2] = 32;
    const B image = save();
    run(1000000);
    ASSERT_EQ(load(prefix(image, CDROM_SNAPSHOT_V0_BYTES)), 1);
    EXPECT_EQ(B(g_cdrom.applied_volume, g_cdrom.applied_volume + 4), B({128, 0, 0, 128}));
    EXPECT_EQ(B(g_cdrom.pending_volume, g_cdrom.pending_volume + 4), B({128, 0, 0, 128}));
    EXPECT_EQ(g_cdrom.ring_read, 0);
    EXPECT_EQ(g_cdrom.ring_write, 0);
    EXPECT_EQ(g_cdrom.held_due, 0u);
    EXPECT_EQ(g_cdrom.ring[0].length, 2048);
    EXPECT_EQ(g_cdrom.ring[0].consumed, 2048);
    EXPECT_EQ(fifo_bytes(1748), sector_tail(0, 300));
}

TEST_F(CdromSnapshot, VersionFourKeepsVolumesAndDerivesPausedFromTheMotor) {
    g_cdrom.applied_volume[1] = 64;
    const B image = save();
    ASSERT_EQ(g_cdrom.reading, 0u);
    ASSERT_NE(g_cdrom.status & 0x02, 0);
    g_cdrom.paused = 0;
    g_cdrom.applied_volume[1] = 0;
    ASSERT_EQ(load(prefix(image, CDROM_SNAPSHOT_V4_BYTES)), 1);
    EXPECT_EQ(g_cdrom.applied_volume[1], 64);
    EXPECT_EQ(g_cdrom.paused, 1);
    B moving = image;
    moving[1] = 0x00;  // motor off
    g_cdrom.paused = 1;
    ASSERT_EQ(load(prefix(moving, CDROM_SNAPSHOT_V4_BYTES)), 1);
    EXPECT_EQ(g_cdrom.paused, 0);
}

TEST_F(CdromSnapshot, DeadlinesCountFromTheRestore) {
    command(0x01);  // Getstat: its INT3 is due 5,000 cycles later
    run(2000);
    const uint64_t left = g_cdrom.irq_due - now();
    const B image = save();
    EXPECT_EQ(pst_load_u32(image.data() + 17), uint32_t(left));
    run(100000);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(g_cdrom.irq_due, now() + left);
    ack();

    B held = image;
    put32(held, 4951, 1);
    g_cdrom.held_due = 0;
    ASSERT_EQ(load(held), 1);
    EXPECT_EQ(g_cdrom.held_due, now()) << "a stored 1 is due at once";
    put32(held, 4951, 2001);
    ASSERT_EQ(load(held), 1);
    EXPECT_EQ(g_cdrom.held_due, now() + 2000);
}

TEST_F(CdromSnapshot, ShellOpenStatusResumesTheTrayCycle) {
    B image = save();
    image[1] = 0x11;
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(g_cdrom.lid_open, 1);
    EXPECT_EQ(g_cdrom.shell_latch, 1);
    EXPECT_EQ(g_cdrom.lid_timer, now() + CD_LID_CYCLE);
    image[1] = 0x10;
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(g_cdrom.lid_open, 0);
    EXPECT_EQ(g_cdrom.lid_timer, 0u);
    EXPECT_EQ(g_cdrom.shell_latch, 1);
}


TEST_F(CdromSnapshot, CorruptFieldsAreRefusedAndLeaveTheDriveUntouched) {
    mid_read();
    const B image = save();
    const uint32_t slot3 = 4955 + 3 * 2348;
    const FieldPatch cases[] = {
        {"index", 0, 1, 4},
        {"param_count high", 37, 4, 17},
        {"param_count negative", 37, 4, 0xFFFFFFFFu},
        {"resp_pos beyond resp_len", 57, 4, 2},
        {"resp_pos negative", 57, 4, 0xFFFFFFFFu},
        {"resp_len high", 61, 4, 17},
        {"fifo position beyond length", 2405, 4, 2049},
        {"fifo position negative", 2405, 4, 0xFFFFFFFFu},
        {"fifo length high", 2413, 4, 2341},
        {"fifo length negative", 2413, 4, 0xFFFFFFFFu},
        {"last_len high", 4761, 4, 2341},
        {"last_len negative", 4761, 4, 0xFFFFFFFFu},
        {"reading flag", 4803, 4, 2},
        {"reading flag beyond a byte", 4803, 4, 0x101},
        {"pending_active flag", 4896, 4, 2},
        {"queued_count high", 4925, 4, 17},
        {"queued_count negative", 4925, 4, 0xFFFFFFFFu},
        {"CDF2", 4935, 4, 0},
        {"ring_read", 4939, 4, 8},
        {"ring_write", 4943, 4, 0xFFFFFFFFu},
        {"held_slot", 4947, 4, 8},
        {"held delay", 4951, 4, 2002},
        {"slot length", slot3 + 2344, 4, 2341},
        {"slot consumed beyond length", slot3 + 2340, 4, 2341},
        {"slot consumed negative", slot3 + 2340, 4, 0xFFFFFFFFu},
        {"CDF3", 23739, 4, 0},
        {"setloc_pending", 23743, 1, 2},
        {"CDF4", 23744, 4, 0},
        {"stream_delivered", 23748, 1, 2},
        {"CDF5", 23749, 4, 0},
        {"CDF6", 23761, 4, 0},
        {"reference flags", 23765, 4, 1},
        {"paused", 23769, 1, 2},
    };
    ASSERT_EQ(pst_load_u32(image.data() + 61), 1u) << "one response byte";
    ASSERT_EQ(pst_load_u32(image.data() + 4803), 1u) << "reading";
    for (const FieldPatch& c : cases) {
        SCOPED_TRACE(c.field);
        const B bad = patched(image, c);
        EXPECT_EQ(cdrom_snapshot_validate(bad.data(), uint32_t(bad.size())), 0);
        EXPECT_EQ(cdrom_snapshot_read(bad.data(), uint32_t(bad.size())), 0);
        EXPECT_EQ(save(), image);
    }
}

}  // namespace

}  // namespace cdrom_snapshot_test
