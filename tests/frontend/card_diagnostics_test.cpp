// Memory-card diagnostics: the read summary's fixed table, the data-write watch's one hit per
// armed byte and its ring, and both fed by a real card read once start-up registers them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "tests/devices/sio/sio_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "devices/sio/sio_diag.h"
#include "frontend/frame_loop/telemetry/card_data_writes.h"
#include "frontend/frame_loop/telemetry/card_read_summary.h"
#include "frontend/game_run/start_hooks.h"
#include "runtime/clock/clock.h"
#include "runtime/exec_state.h"
#include "support/scratch_dir.h"

namespace card_diagnostics_test {

namespace {

void reset_diagnostics() {
    card_read_summary_reset();
    card_data_writes_reset();
    sio_set_card_diag_hooks(nullptr);
    g_debug_current_func_addr = 0;
    g_debug_last_store_pc = 0;
    psx_cycle_count = 0;
}

class CardDiagnostics : public ::testing::Test {
protected:
    void SetUp() override { reset_diagnostics(); }
    void TearDown() override { reset_diagnostics(); }
};

TEST_F(CardDiagnostics, ReadSummaryHoldsTheFirst32ReadsUntilReset) {
    uint8_t data[128];
    for (int i = 0; i < 128; ++i) data[i] = uint8_t(i + 1);
    card_read_summary_set_dest(0x80010000);
    EXPECT_EQ(card_read_summary_get(nullptr), 0u) << "no entry for the destination to go to";
    psx_cycle_count = 4000;
    g_debug_current_func_addr = 0x80012340;
    g_debug_last_store_pc = 0x80012358;
    for (int i = 0; i < 33; ++i) card_read_summary_record(1, 'R', uint16_t(i), uint8_t(0xA0 + i), 128, i == 0 ? data : nullptr);
    card_read_summary_set_dest(0x80020000);
    const CardReadSummaryEntry* entries = nullptr;
    ASSERT_EQ(card_read_summary_get(&entries), 32u);
    EXPECT_EQ(entries[0].seq, 0u);
    EXPECT_EQ(entries[0].cyc, 4000u);
    EXPECT_EQ(entries[0].current_func, 0x80012340u);
    EXPECT_EQ(entries[0].last_store_pc, 0x80012358u);
    EXPECT_EQ(entries[0].slot, 1);
    EXPECT_EQ(entries[0].cmd, 'R');
    EXPECT_EQ(entries[0].data_idx, 128);
    EXPECT_EQ(std::memcmp(entries[0].data_peek, data, 16), 0);
    EXPECT_EQ(entries[0].dest_ram, 0u);
    EXPECT_EQ(entries[31].seq, 31u);
    EXPECT_EQ(entries[31].sector, 31u);
    EXPECT_EQ(entries[31].checksum, 0xA0 + 31);
    EXPECT_EQ(entries[31].dest_ram, 0x80020000u) << "the 33rd read was not recorded";
    EXPECT_EQ(entries[31].data_peek[0], 0) << "no data gives a zero peek";
    card_read_summary_reset();
    EXPECT_EQ(card_read_summary_get(nullptr), 0u);
    card_read_summary_record(0, 'R', 7, 0, 128, nullptr);
    ASSERT_EQ(card_read_summary_get(&entries), 1u);
    EXPECT_EQ(entries[0].seq, 0u) << "the sequence starts again";
}

TEST_F(CardDiagnostics, WatchCatchesTheFirstStoreWithTheArmedLowByte) {
    struct Store {
        uint32_t address, value, width;
    };
    struct Case {
        const char* name;
        uint8_t armed;
        std::vector<Store> stores;
        int hit;  // index of the recorded store, -1 for none
    };
    const Case cases[] = {
        {"byte match", 0x5A, {{0x100, 0x11, 1}, {0x104, 0x5A, 1}, {0x108, 0x5A, 1}}, 1},
        {"low byte of a word", 0x5A, {{0x200, 0x5A00, 4}, {0x204, 0x12345A, 4}}, 1},
        {"zero byte", 0x00, {{0x300, 0x01, 2}, {0x302, 0x0100, 2}}, 1},
        {"no match", 0x5A, {{0x400, 0xA5, 1}, {0x404, 0x5B, 4}}, -1},
    };
    for (const Case& c : cases) {
        card_data_writes_reset();
        EXPECT_EQ(card_data_writes_check(0x10, c.armed, 1), 0) << c.name << ": nothing armed";
        card_data_writes_arm(c.armed, 10, 5, 1);
        g_debug_last_store_pc = 0x80015000;
        g_debug_current_func_addr = 0x80014000;
        int hit = -1;
        int hits = 0;
        for (size_t i = 0; i < c.stores.size(); ++i) {
            const Store& s = c.stores[i];
            if (!card_data_writes_check(s.address, s.value, s.width)) continue;
            if (hits++ == 0) hit = int(i);
        }
        EXPECT_EQ(hit, c.hit) << c.name;
        EXPECT_LE(hits, 1) << c.name << ": a hit disarms the watch";
        const CardDataWriteRecord* records = nullptr;
        uint64_t sequence = 99;
        uint32_t position = 99;
        const uint32_t valid = card_data_writes_get(&records, &sequence, &position);
        EXPECT_EQ(valid, c.hit < 0 ? 0u : 1u) << c.name;
        EXPECT_EQ(sequence, valid) << c.name;
        EXPECT_EQ(position, valid) << c.name;
        if (c.hit < 0) continue;
        const Store& s = c.stores[size_t(c.hit)];
        EXPECT_EQ(records[0].seq, 0u);
        EXPECT_EQ(records[0].addr, s.address) << c.name;
        EXPECT_EQ(records[0].value, s.value) << c.name;
        EXPECT_EQ(records[0].width, s.width) << c.name;
        EXPECT_EQ(records[0].mc_state, 10);
        EXPECT_EQ(records[0].mc_idx, 5);
        EXPECT_EQ(records[0].slot, 1);
        EXPECT_EQ(records[0].store_pc, 0x80015000u);
        EXPECT_EQ(records[0].func, 0x80014000u);
    }
}

TEST_F(CardDiagnostics, OnlyTheLatestArmedByteIsWatched) {
    card_data_writes_arm(0x11, 10, 1, 0);
    card_data_writes_arm(0x22, 10, 2, 0);
    EXPECT_EQ(card_data_writes_check(0x100, 0x11, 1), 0);
    EXPECT_EQ(card_data_writes_check(0x104, 0x22, 1), 1);
    const CardDataWriteRecord* records = nullptr;
    ASSERT_EQ(card_data_writes_get(&records, nullptr, nullptr), 1u);
    EXPECT_EQ(records[0].mc_idx, 2);
}

TEST_F(CardDiagnostics, RingWrapsAfter4096Hits) {
    for (uint32_t i = 0; i < 5000; ++i) {
        card_data_writes_arm(uint8_t(i), 11, 0, 0);
        ASSERT_EQ(card_data_writes_check(i * 4, i, 4), 1);
    }
    const CardDataWriteRecord* records = nullptr;
    uint64_t sequence = 0;
    uint32_t position = 0;
    EXPECT_EQ(card_data_writes_get(&records, &sequence, &position), 4096u);
    EXPECT_EQ(sequence, 5000u);
    EXPECT_EQ(position, 904u);
    EXPECT_EQ(records[904].seq, 904u) << "the oldest valid record sits at the write position";
    EXPECT_EQ(records[903].seq, 4999u);
    card_data_writes_reset();
    EXPECT_EQ(card_data_writes_get(nullptr, &sequence, &position), 0u);
    EXPECT_EQ(sequence, 0u);
    EXPECT_EQ(position, 0u);
}

// A card read through the serial port, with the hooks start-up registers, then guest stores.
class CardDiagnosticsRun : public siotest::SioTest {
protected:
    void SetUp() override {
        reset_diagnostics();
        memtest::boot();
        SioTest::SetUp();
        dir = std::make_unique<testsupport::ScratchDir>("card-diag");
        memcard_init(dir->path().c_str());
    }
    void TearDown() override {
        SioTest::TearDown();
        reset_diagnostics();
        std::memset(memory_get_ram_ptr() + 0x1000, 0, 8);  // the guest stores of the test
    }
    std::unique_ptr<testsupport::ScratchDir> dir;
};

TEST_F(CardDiagnosticsRun, SectorReadFillsTheSummaryAndArmsTheWatch) {
    std::vector<uint8_t> bytes = {0x81, 'R', 0x00, 0x00, 0x00, 0x00};
    bytes.resize(bytes.size() + 134, 0x00);
    transfer(bytes);
    EXPECT_EQ(card_read_summary_get(nullptr), 0u) << "no hooks before start-up registers them";

    register_device_host_hooks();
    const auto got = transfer(bytes);
    const CardReadSummaryEntry* entries = nullptr;
    ASSERT_EQ(card_read_summary_get(&entries), 1u);
    uint8_t sector[128];
    memcard_read_sector(0, 0, sector);
    EXPECT_EQ(entries[0].sector, 0);
    EXPECT_EQ(entries[0].slot, 0);
    EXPECT_EQ(entries[0].cmd, 'R');
    EXPECT_EQ(entries[0].data_idx, 128);
    EXPECT_EQ(entries[0].checksum, got[138].rx);
    EXPECT_EQ(std::memcmp(entries[0].data_peek, sector, 16), 0);

    // The last sector-data state byte the guest read is the checksum: the watch holds it.
    const uint8_t sum = got[138].rx;
    psx_write_byte(0x80001000, uint8_t(sum + 1));
    psx_write_half(0x80001002, 0x4400u | sum);
    psx_write_byte(0x80001004, sum);
    const CardDataWriteRecord* records = nullptr;
    ASSERT_EQ(card_data_writes_get(&records, nullptr, nullptr), 1u);
    EXPECT_EQ(records[0].addr & 0x1FFFFFu, 0x1002u);
    EXPECT_EQ(records[0].width, 2);
    EXPECT_EQ(records[0].mc_state, 12);
    EXPECT_EQ(records[0].slot, 0);
}

}  // namespace

}  // namespace card_diagnostics_test
