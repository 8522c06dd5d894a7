// Memory-card protocol as byte transcripts: read, write and identification with their checksums,
// error end bytes, an empty slot, a deselect in the middle of a read and a read-only card folder.
#include "sio_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "devices/sio/sio_diag.h"
#include "runtime/clock/clock.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace sio_card_test {

namespace {

using namespace siotest;

std::vector<uint8_t> pattern_sector(uint8_t seed) {
    std::vector<uint8_t> s(128);
    for (int i = 0; i < 128; ++i) s[i] = uint8_t(seed + i * 7);
    return s;
}

uint8_t checksum(uint8_t msb, uint8_t lsb, const std::vector<uint8_t>& data) {
    uint8_t sum = uint8_t(msb ^ lsb);
    for (uint8_t b : data) sum ^= b;
    return sum;
}

std::vector<uint8_t> write_command(uint16_t sector, const std::vector<uint8_t>& data, uint8_t sum) {
    std::vector<uint8_t> bytes = {0x81, 'W', 0x00, 0x00, uint8_t(sector >> 8), uint8_t(sector)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    bytes.insert(bytes.end(), {sum, 0x00, 0x00, 0x00});
    return bytes;
}

std::vector<uint8_t> read_command(uint16_t sector) {
    std::vector<uint8_t> bytes = {0x81, 'R', 0x00, 0x00, uint8_t(sector >> 8), uint8_t(sector)};
    bytes.resize(bytes.size() + 134, 0x00);
    return bytes;
}

class SioCard : public SioTest {
protected:
    void SetUp() override {
        SioTest::SetUp();
        dir = std::make_unique<testsupport::ScratchDir>("sio-card");
        memcard_init(dir->path().c_str());
        ASSERT_EQ(memcard_is_present(0), 1);
    }
    void TearDown() override {
        chmod(dir->path().c_str(), 0755);
        SioTest::TearDown();
        dir.reset();
    }
    std::string card1() const { return dir->file("card1.mcd"); }
    std::vector<uint8_t> file_sector(int sector) const {
        const std::vector<uint8_t> bytes = testsupport::read_bytes(card1());
        return std::vector<uint8_t>(bytes.begin() + sector * 128, bytes.begin() + sector * 128 + 128);
    }
    std::unique_ptr<testsupport::ScratchDir> dir;
};

TEST_F(SioCard, ReadSendsHeaderDataChecksumAndGood) {
    const std::vector<uint8_t> data = pattern_sector(3);
    ASSERT_EQ(memcard_write_sector(0, 0x10, data.data()), 0);
    const auto got = transfer(read_command(0x0010));
    std::vector<uint8_t> want = {0xFF, 0x08, 0x5A, 0x5D, 0x00, 0x00, 0x5C, 0x5D, 0x00, 0x10};
    want.insert(want.end(), data.begin(), data.end());
    want.push_back(checksum(0x00, 0x10, data));
    want.push_back('G');
    EXPECT_EQ(got, expect_bytes(want, want.size() - 1)) << hex(got);
    EXPECT_EQ(sio_get_mc_read_done(), 1u);
}

TEST_F(SioCard, WriteStoresTheSectorFlushesItAndClearsTheFlagByte) {
    const std::vector<uint8_t> data = pattern_sector(9);
    const auto got = transfer(write_command(0x0123, data, checksum(0x01, 0x23, data)));
    ASSERT_EQ(got.size(), 138u);
    EXPECT_EQ(got[1].rx, 0x08) << "flag byte before the first write";
    EXPECT_EQ(got[5], (Exchange{0x01, true})) << "the MSB echoed at the LSB";
    EXPECT_EQ(got[6], (Exchange{0x23, true})) << "the LSB echoed at data byte 0";
    EXPECT_EQ(got[137], (Exchange{'G', false}));
    EXPECT_EQ(file_sector(0x123), data) << "on disk before the end byte";
    EXPECT_EQ(transfer({0x81, 'R'})[1].rx, 0x00) << "flag byte after a write";
}

TEST_F(SioCard, BadChecksumEndsWithNAndWritesNothing) {
    const std::vector<uint8_t> before = testsupport::read_bytes(card1());
    const std::vector<uint8_t> data = pattern_sector(1);
    const auto got = transfer(write_command(0x0040, data, uint8_t(checksum(0x00, 0x40, data) ^ 1)));
    EXPECT_EQ(got.back(), (Exchange{'N', false}));
    EXPECT_EQ(testsupport::read_bytes(card1()), before);
    uint8_t sector[128];
    memcard_read_sector(0, 0x40, sector);
    EXPECT_EQ(std::vector<uint8_t>(sector, sector + 128), std::vector<uint8_t>(128, 0xFF));
    EXPECT_EQ(transfer({0x81, 'R'})[1].rx, 0x00) << "the flag byte clears whatever the outcome";
}

TEST_F(SioCard, SectorsBeyondTheCardReadAsFFAndEndWithFF) {
    const auto got = transfer(read_command(0x0400));
    for (size_t i = 10; i < 138; ++i) ASSERT_EQ(got[i].rx, 0xFF) << i;
    EXPECT_EQ(got.back(), (Exchange{0xFF, false}));
    const std::vector<uint8_t> data(128, 0x11);
    EXPECT_EQ(transfer(write_command(0x0400, data, checksum(0x04, 0x00, data))).back(), (Exchange{0xFF, false}));
}

TEST_F(SioCard, IdentificationAnswersItsFixedBytes) {
    const auto got = transfer({0x81, 'S', 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(got, expect_bytes({0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}, 7)) << hex(got);
}

TEST_F(SioCard, EmptySlotGetsNoAck) {
    memcard_rebind_path(1, nullptr);
    EXPECT_EQ(transfer({0x81, 'R'}, 1)[0], (Exchange{0xFF, false}));
    EXPECT_EQ(transfer({0x81, 'R'}, 0)[0], (Exchange{0xFF, true})) << "slot 1 still answers";
}

TEST_F(SioCard, UnknownCommandIsRefused) {
    const auto got = transfer({0x81, 'X', 0x00});
    EXPECT_EQ(got[1], (Exchange{0xFF, false}));
    EXPECT_EQ(sio_card_protocol_active(), 0);
}

TEST_F(SioCard, DeselectInTheMiddleOfAReadStartsTheNextProbeCleanly) {
    ctrl(kSelect);
    send({0x81, 'R', 0x00, 0x00, 0x00, 0x10, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(sio_card_protocol_active(), 1);
    ctrl(0);
    EXPECT_EQ(sio_card_protocol_active(), 0);
    EXPECT_EQ(transfer({0x52, 0x00})[0], (Exchange{0xFF, false})) << "no transaction to continue";
    const auto got = transfer({0x81, 'S', 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(got, expect_bytes({0xFF, 0x08, 0x5A, 0x5D, 0x04, 0x00, 0x00, 0x80}, 7)) << hex(got);
    const SioCardTxnRecord* log = nullptr;
    ASSERT_GE(sio_get_card_txns(&log, nullptr, nullptr), 2u);
    EXPECT_EQ(log[0].close_reason, SIO_TXN_OTHER_END);
    EXPECT_EQ(log[1].close_reason, SIO_TXN_COMPLETED);
}

TEST_F(SioCard, PadPollBetweenCardBytesKeepsTheCardTransaction) {
    ctrl(kSelect);
    send({0x81, 'S'});
    // The dispatcher sees the pad address only at the start of a selection: in state 2 the byte
    // continues the card transaction.
    EXPECT_EQ(send({0x01})[0], (Exchange{0x5A, true}));
    ctrl(0);
}

// Runs in a child (as an unprivileged user when the tests run as root, who could write anyway):
// exits 0 when the guest saw 'N', the flush failed and the sector stayed in memory.
[[noreturn]] void save_into_read_only_folder() {
    if (geteuid() == 0 && setuid(65534) != 0) std::_Exit(10);
    const std::vector<uint8_t> data = pattern_sector(5);
    const auto got = SioTest::transfer_for_child(write_command(0x0050, data, checksum(0x00, 0x50, data)));
    if (!(got.back() == Exchange{'N', false})) std::_Exit(11);
    if (memcard_last_flush_result(0) != -1) std::_Exit(12);
    uint8_t sector[128];
    memcard_read_sector(0, 0x50, sector);
    if (std::vector<uint8_t>(sector, sector + 128) != data) std::_Exit(13);
    std::_Exit(0);
}

TEST_F(SioCard, ReadOnlyFolderAnswersNAndKeepsTheOldFile) {
    GTEST_FLAG_SET(death_test_style, "fast");  // the child works on this process's cards
    const std::vector<uint8_t> before = testsupport::read_bytes(card1());
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(dir->path().c_str(), 0555), 0);
    }
    EXPECT_EXIT(save_into_read_only_folder(), testing::ExitedWithCode(0), "");
    chmod(dir->path().c_str(), 0755);
    EXPECT_EQ(testsupport::read_bytes(card1()), before);
    for (const auto& entry : std::filesystem::directory_iterator(dir->path())) {
        EXPECT_TRUE(entry.path().filename() == "card1.mcd" || entry.path().filename() == "card2.mcd")
            << "left behind: " << entry.path();
    }
}

TEST_F(SioCard, CardModelDiesAfterATransactionUntilDeselect) {
    testsupport::ScopedEnv model("PSX_INPUT_ROUTE_CARD_MODEL", "nymashock-1.29.0");
    sio_init();
    ctrl(kSelect);
    EXPECT_EQ(send({0x81, 'S'})[1], (Exchange{0x08, false})) << "the flag byte, then silence";
    EXPECT_EQ(send({0x00})[0], (Exchange{0xFF, false}));
    ctrl(0);
    const std::vector<uint8_t> data = pattern_sector(2);
    const auto got = transfer(write_command(0x0002, data, checksum(0x00, 0x02, data)));
    EXPECT_EQ(got[7].rx, data[0]) << "echoes the previous data byte";
    EXPECT_EQ(got.back(), (Exchange{'G', false}));
    EXPECT_EQ(file_sector(2), data);
}

TEST_F(SioCard, SaveIsLoggedAsOneCompletedTransaction) {
    const std::vector<uint8_t> data = pattern_sector(4);
    transfer(write_command(0x0077, data, checksum(0x00, 0x77, data)));
    const SioCardTxnRecord* log = nullptr;
    ASSERT_EQ(sio_get_card_txns(&log, nullptr, nullptr), 1u);
    const SioCardTxnRecord& txn = log[0];
    EXPECT_EQ(txn.close_reason, SIO_TXN_COMPLETED);
    EXPECT_EQ(txn.bytes, 138u);
    EXPECT_EQ(txn.sector, 0x0077);
    EXPECT_EQ(txn.command, 0x57);
    EXPECT_EQ(txn.sent[6], data[0]);
    EXPECT_EQ(txn.returned[137], 'G');
}

// Every record names a byte by its place in the byte trace, so a transaction's first and last
// bytes and the interrupt of its first byte can be looked up there.
TEST_F(SioCard, TransactionAndInterruptNumbersNameTraceRecords) {
    transfer({0x01, 0x42, 0x00});
    const std::vector<uint8_t> data = pattern_sector(5);
    transfer(write_command(0x0005, data, checksum(0x00, 0x05, data)));
    const SioCardTxnRecord* log = nullptr;
    ASSERT_EQ(sio_get_card_txns(&log, nullptr, nullptr), 1u);
    EXPECT_EQ(log[0].seq_open, 3u);
    EXPECT_EQ(log[0].seq_last, 3u + 137u);
    const SioTraceRecord* trace = nullptr;
    ASSERT_EQ(sio_get_trace(&trace, nullptr), 3u + 138u);
    for (uint32_t n = 0; n < 3u + 138u; ++n) {
        ASSERT_EQ(trace[n].seq, n) << "byte " << n << " sits in slot " << n;
    }
    EXPECT_EQ(trace[log[0].seq_open].tx, 0x81);
    EXPECT_EQ(trace[log[0].seq_last].rx, 'G');
    const SioIrqRecord* irqs = nullptr;
    const uint32_t irq_total = sio_get_irq_ring(&irqs, nullptr);
    bool found = false;
    for (uint32_t k = 0; k < irq_total; ++k) {
        ASSERT_LT(irqs[k].seq, 3u + 138u);
        if (irqs[k].ack_kind == 1 && irqs[k].seq == log[0].seq_open) found = true;
    }
    EXPECT_TRUE(found) << "the card's interrupt for its first byte names that byte";
}

TEST_F(SioCard, ResetDuringAReadClosesTheTransactionAsAborted) {
    ctrl(kSelect);
    send({0x81, 'R', 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0});
    ctrl(kSelect | SIO_CTRL_RESET);
    EXPECT_EQ(sio_get_mc_abort_count(), 1u);
    const SioCardTxnRecord* log = nullptr;
    ASSERT_EQ(sio_get_card_txns(&log, nullptr, nullptr), 1u);
    EXPECT_EQ(log[0].close_reason, SIO_TXN_RESET);
    EXPECT_EQ(sio_get_card_txn_live(), nullptr);
    ctrl(0);
}

TEST_F(SioCard, PresentIsHeldWhileACardTransactionMovesAtMostASixthOfASecondApart) {
    EXPECT_EQ(sio_hold_present_for_card(), 0);
    ctrl(kSelect);
    send({0x81, 'R'});
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_advance_cycles(5644799);
    EXPECT_EQ(sio_hold_present_for_card(), 1);
    psx_advance_cycles(1);
    EXPECT_EQ(sio_hold_present_for_card(), 0) << "a stalled transaction stops holding";
    send({0x00});
    EXPECT_EQ(sio_hold_present_for_card(), 1) << "a new byte restarts the interval";
    ctrl(0);
    EXPECT_EQ(sio_hold_present_for_card(), 0);
}

}  // namespace

}  // namespace sio_card_test
