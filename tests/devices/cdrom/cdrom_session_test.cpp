// Scripted command sessions on the mastered test disc: response bytes, interrupt kinds, the exact
// cycle each interrupt reaches the interrupt controller, acknowledgement and error answers.
#include "cdrom_fixture.h"

namespace cdrom_session_test {

namespace {

using namespace cdtest;

using B = std::vector<uint8_t>;

class CdromSession : public Drive {
protected:
    void SetUp() override { boot_standard(); }
};

struct Case {
    const char* name;
    uint8_t cmd;
    std::vector<uint8_t> params;
    B bytes;
    uint8_t kind;
};

TEST_F(CdromSession, FirstResponsesAndErrorsRaiseFiveThousandCyclesAfterTheCommand) {
    const uint32_t leadout = cdrom_mounted_sector_count() + 150;
    const uint8_t lm = uint8_t((leadout / 4500) / 10 * 16 + (leadout / 4500) % 10);
    const uint8_t ls = uint8_t(((leadout % 4500) / 75) / 10 * 16 + ((leadout % 4500) / 75) % 10);
    const Case cases[] = {
        {"Getstat", 0x01, {}, {0x02}, 3},
        {"Setloc 00:02:00", 0x02, {0x00, 0x02, 0x00}, {0x02}, 3},
        {"Setloc at the top", 0x02, {0x99, 0x59, 0x74}, {0x02}, 3},
        {"Setloc second 60", 0x02, {0x00, 0x60, 0x00}, {0x03, 0x10}, 5},
        {"Setloc bad nibble", 0x02, {0x00, 0x0A, 0x00}, {0x03, 0x10}, 5},
        {"Setloc two parameters", 0x02, {0x00, 0x02}, {0x03, 0x20}, 5},  // the console's wrong-count error
        {"Getparam", 0x0F, {}, {0x02, 0x00, 0x00, 0x00, 0x00}, 3},
        {"GetTN", 0x13, {}, {0x02, 0x01, 0x01}, 3},
        {"GetTD 1", 0x14, {0x01}, {0x02, 0x00, 0x02}, 3},
        {"GetTD lead-out", 0x14, {0xAA}, {0x02, lm, ls}, 3},
        {"GetTD no parameter", 0x14, {}, {0x02, lm, ls}, 3},
        {"Test 20", 0x19, {0x20}, {0x94, 0x09, 0x19, 0xC0}, 3},
        {"Test 04", 0x19, {0x04}, {0x02}, 3},
        {"Mute", 0x0B, {}, {0x02}, 3},
        {"Demute", 0x0C, {}, {0x02}, 3},
        {"GetlocL before any read", 0x10, {}, {0x03, 0x80}, 5},
        {"command 04", 0x04, {}, {0x03, 0x40}, 5},
        {"command 05", 0x05, {}, {0x03, 0x40}, 5},
        {"command 12", 0x12, {}, {0x03, 0x40}, 5},
        {"command 17", 0x17, {}, {0x03, 0x40}, 5},
        {"command 18", 0x18, {}, {0x03, 0x40}, 5},
        {"command 1C", 0x1C, {}, {0x03, 0x40}, 5},
        {"command 1D", 0x1D, {}, {0x03, 0x40}, 5},
        {"command 00", 0x00, {}, {0x03, 0x40}, 5},
        {"command 1F", 0x1F, {}, {0x03, 0x40}, 5},
        {"command 80", 0x80, {}, {0x03, 0x40}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint64_t issued = now();
        index(0);
        for (uint8_t p : c.params) cdrom_write(kPort2, p);
        cdrom_write(kPort1, c.cmd);
        run(kIrqDelay - 1);
        EXPECT_EQ(i_stat & 4u, 0u) << "raised early";
        const Raise r = wait_raise();
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.cycle, issued + kIrqDelay);
        EXPECT_EQ(response(), c.bytes);
        ack();
    }
}

TEST_F(CdromSession, SetlocKeepsItsTargetOnlyWhenAccepted) {
    ask(0x02, {0x00, 0x02, 0x00});
    EXPECT_EQ(cdrom_get_setloc_lba(), 0);
    ask(0x02, {0x01, 0x00, 0x10});
    EXPECT_EQ(cdrom_get_setloc_lba(), 60 * 75 + 10 - 150);
    ask(0x02, {0x00, 0x60, 0x00});
    ask(0x02, {0x00, 0x03});
    EXPECT_EQ(cdrom_get_setloc_lba(), 60 * 75 + 10 - 150);
}

TEST_F(CdromSession, GetIdSecondResponseFollowsTheAcknowledgedFirst) {
    const Answer first = ask(0x1A);
    EXPECT_EQ(first.bytes, B({0x02}));
    const Raise second = wait_raise();
    EXPECT_EQ(second.kind, 2);
    EXPECT_EQ(second.cycle, first.issued + 33868 + kIrqDelay);
    EXPECT_EQ(response(), B({0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}));
    ack();
}

TEST_F(CdromSession, SecondResponseWaitsForTheGuestToAcknowledge) {
    command(0x1A);
    const Raise first = wait_raise();
    EXPECT_EQ(first.kind, 3);
    run(100000);  // well past the second response's due time
    EXPECT_EQ(flags(), 3) << "the second response may not replace an unacknowledged first";
    const uint64_t acked = now();
    ack();
    const Raise second = wait_raise();
    EXPECT_EQ(second.kind, 2);
    EXPECT_EQ(second.cycle, acked + kIrqDelay);
}

TEST_F(CdromSession, ANewCommandCancelsTheScheduledSecondResponse) {
    ask(0x1A);
    ask(0x1A);
    uint64_t seq = cdrom_debug_get_trace(nullptr);
    int int2 = 0;
    run(200000);
    const CdromTraceRecord* ring = nullptr;
    for (uint64_t total = cdrom_debug_get_trace(&ring); seq < total; ++seq) {
        if (ring[seq % CDROM_TRACE_CAPACITY].kind == 'F') ++int2;
    }
    EXPECT_EQ(int2, 1);
    EXPECT_EQ(flags(), 2);
}

void setloc_far() { ask(0x02, {0x00, 0x02, 0x20}); }  // 20 sectors from the last target: a far seek

// A double-speed read that has delivered its first sector.
void reading() {
    ask(0x02, {0x00, 0x02, 0x00});
    ask(0x0E, {0x80});
    ask(0x06);
    wait_raise();
    ack();
}

// A command that schedules a second response: what comes before it, the delay of its second
// response (exact, or at least that much) and the status it answers.
struct Pending {
    const char* name;
    void (*before)();
    uint8_t cmd;
    uint64_t delay;
    bool exact;
    uint8_t status_after;
};

TEST_F(CdromSession, StatusQueriesKeepTheScheduledSecondResponse) {
    const Pending pendings[] = {
        {"SeekL", setloc_far, 0x15, 1806336, true, 0x02}, {"SeekP", setloc_far, 0x16, 1806336, true, 0x02},
        {"Stop", setloc_far, 0x08, 30000, true, 0x00},    {"Init", setloc_far, 0x0A, 131072, true, 0x02},
        {"Pause of a read", reading, 0x09, 1124584, false, 0x02},
    };
    struct Query {
        const char* name;
        uint8_t cmd;
        std::vector<uint8_t> params;
    };
    const Query queries[] = {{"Getstat", 0x01, {}}, {"Getparam", 0x0F, {}}, {"GetlocL", 0x10, {}}, {"GetlocP", 0x11, {}},
                             {"GetTN", 0x13, {}},   {"GetTD", 0x14, {0x01}}, {"Test", 0x19, {0x20}}};
    for (const Pending& p : pendings) {
        for (const Query& q : queries) {
            SCOPED_TRACE(std::string(p.name) + " then " + q.name);
            boot_standard();
            p.before();
            const Answer first = ask(p.cmd);
            EXPECT_EQ(first.kind, 3);
            index(0);
            for (uint8_t b : q.params) cdrom_write(kPort2, b);
            cdrom_write(kPort1, q.cmd);
            const uint8_t kind = wait_raise().kind;
            EXPECT_TRUE(kind == 3 || kind == 5) << "the query's own answer first, not " << int(kind);
            response();
            ack();
            const Raise second = wait_raise();
            EXPECT_EQ(second.kind, 2);
            if (p.exact) {
                EXPECT_EQ(second.cycle, first.issued + p.delay + kIrqDelay);
            } else {
                EXPECT_GE(second.cycle, first.issued + p.delay + kIrqDelay);
            }
            EXPECT_EQ(response(), B({p.status_after}));
            ack();
        }
    }
}

TEST_F(CdromSession, GuestPollingTheStatusWhileSeekingSeesTheSeekEnd) {
    ask(0x02, {0x00, 0x02, 0x20});
    ask(0x15);
    int polls = 0;
    uint8_t stat = 0x40;
    while ((stat & 0x40) != 0 && polls < 1000) {
        const Answer a = ask(0x01);
        ASSERT_FALSE(a.bytes.empty());
        stat = a.bytes[0];
        ++polls;
        run(10000);
        if (flags() == 2) {
            EXPECT_EQ(response(), B({0x02}));
            ack();
        }
    }
    EXPECT_EQ(stat, 0x02) << "after " << polls << " polls";
    EXPECT_LT(polls, 1000);
}

TEST_F(CdromSession, CommandWrittenWhileAnInterruptIsPendingRunsAfterTheAcknowledgement) {
    command(0x01);
    wait_raise();
    command(0x02, {0x00, 0x02, 0x05});
    index(0);
    EXPECT_EQ(cdrom_read(kPort0) & 0x80, 0x80) << "busy while queued";
    EXPECT_EQ(cdrom_get_setloc_lba(), -1) << "not run yet";
    run(50000);
    EXPECT_EQ(cdrom_get_setloc_lba(), -1);
    EXPECT_EQ(response(), B({0x02}));
    const uint64_t acked = now();
    ack();
    index(0);
    EXPECT_EQ(cdrom_read(kPort0) & 0x80, 0);
    EXPECT_EQ(cdrom_get_setloc_lba(), 5);
    const Raise r = wait_raise();
    EXPECT_EQ(r.kind, 3);
    EXPECT_EQ(r.cycle, acked + kIrqDelay);
}

TEST_F(CdromSession, ParameterFifoStatusBitsAndAcknowledgeBitSix) {
    index(0);
    EXPECT_EQ(cdrom_read(kPort0) & 0x18, 0x18) << "empty and not full";
    for (int i = 0; i < 17; ++i) cdrom_write(kPort2, uint8_t(i));
    EXPECT_EQ(cdrom_read(kPort0) & 0x18, 0x00) << "full: neither bit";
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.param_count, 16) << "the 17th byte is dropped";
    ack(0x40);  // no interrupt pending
    index(0);
    EXPECT_EQ(cdrom_read(kPort0) & 0x18, 0x18);
    index(1);
    EXPECT_EQ(cdrom_read(kPort3), 0xE0u) << "flags read with the top three bits set";
}

TEST_F(CdromSession, IndexSelectsVolumeRegistersInsteadOfResponses) {
    command(0x01);
    wait_raise();
    index(2);
    EXPECT_EQ(cdrom_read(kPort1), 0x80u) << "pending left-to-left";
    EXPECT_EQ(cdrom_read(kPort2), 0x00u) << "pending right-to-left";
    index(1);
    EXPECT_EQ(cdrom_read(kPort1), 0x02u) << "the response is still there";
    EXPECT_EQ(cdrom_read(0x1F801804u), 0u);
}

TEST_F(CdromSession, MaskedInterruptsWaitForTheEnableRegisterAndTheControllerLine) {
    index(1);
    cdrom_write(kPort2, 0x00);  // enable nothing
    command(0x01);
    run(20000);
    EXPECT_EQ(i_stat & 4u, 0u);
    EXPECT_EQ(flags(), 3) << "readable while masked";
    EXPECT_EQ(cdrom_cycles_to_irq(0), 0xFFFFFFFFu) << "the controller masks the CD line";
    index(1);
    cdrom_write(kPort2, 0x1F);
    const uint64_t enabled = now();
    const Raise r = wait_raise();
    EXPECT_EQ(r.kind, 3);
    EXPECT_LE(r.cycle - enabled, 1u) << "at the first advance after the enable";
}

int g_in_handler = 0;
int in_handler(void) { return g_in_handler; }

TEST_F(CdromSession, InsideTheExceptionHandlerPresentationWaitsAtMostOneFrame) {
    cdrom_set_exception_probe(in_handler);
    g_in_handler = 1;
    const uint64_t issued = now();
    command(0x01);
    const Raise r = wait_raise();
    EXPECT_EQ(r.cycle, issued + kIrqDelay + 564480);
    ack();
    g_in_handler = 0;
    cdrom_set_exception_probe(nullptr);
}

int g_probe_calls = 0;
int counted_in_handler(void) {
    ++g_probe_calls;
    return g_in_handler;
}

TEST_F(CdromSession, AHeldInterruptAsksForServiceOnlyAtItsNextEvent) {
    cdrom_set_exception_probe(counted_in_handler);
    g_in_handler = 1;
    g_probe_calls = 0;
    const uint64_t issued = now();
    command(0x01);
    run(400000);
    EXPECT_EQ(i_stat & 4u, 0u) << "held while the guest is in its handler";
    // Polled every cycle, the drive was asked some 790,000 times here.
    EXPECT_LT(g_probe_calls, 1000);
    EXPECT_GT(cdrom_cycles_to_irq(0xFFFFFFFFu), 100000u) << "next event: the end of the wait";

    // The handler returns: the machine core services the devices at the next charge.
    g_in_handler = 0;
    psx_next_service_cycle = 0;
    const Raise r = wait_raise();
    EXPECT_EQ(r.kind, 3);
    EXPECT_LE(r.cycle, issued + 400000 + 1);
    ack();
    g_in_handler = 0;
    cdrom_set_exception_probe(nullptr);
}

// Setloc 00:02:00 and Setmode with `mode`; returns the cycle ReadN was written.
uint64_t start_read(uint8_t mode) {
    ask(0x02, {0x00, 0x02, 0x00});
    ask(0x0E, {mode});
    const Answer a = ask(0x06);
    EXPECT_EQ(a.bytes, B({0x02}));
    EXPECT_EQ(a.kind, 3);
    return a.issued;
}

TEST_F(CdromSession, ReadAfterInitAddsThePausedSeekToTheFirstSector) {
    const uint64_t issued = start_read(0x80);
    const Raise r = wait_raise();
    EXPECT_EQ(r.kind, 1);
    // Motor on, head at LBA 0, paused after Init: 20,000 floor + 1,237,952 at double speed.
    EXPECT_EQ(r.cycle, issued + 451584 + 20000 + 1237952);
    EXPECT_EQ(response(), B({0x22}));
    EXPECT_EQ(fifo_bytes(2048), iso_sector(0));
    index(0);
    EXPECT_EQ(cdrom_read(kPort0) & 0x40, 0) << "data FIFO drained";
    const uint64_t acked = now();
    ack();
    const Raise next = wait_raise();
    EXPECT_EQ(next.kind, 1);
    EXPECT_EQ(next.cycle, r.cycle + 225792);
    EXPECT_LT(acked, next.cycle);
    EXPECT_EQ(fifo_bytes(2048), iso_sector(1));
    ack();
}

TEST_F(CdromSession, ReadAfterSeekStartsWithoutSeekTime) {
    ask(0x02, {0x00, 0x02, 0x16});
    ask(0x0E, {0x80});
    ask(0x15);
    const Raise done = wait_raise();
    EXPECT_EQ(done.kind, 2);
    ack();
    const Answer a = ask(0x10);
    EXPECT_EQ(a.bytes, B({0x03, 0x80})) << "GetlocL: nothing read since the seek";
    const Answer read = ask(0x06);
    const Raise r = wait_raise();
    EXPECT_EQ(r.cycle, read.issued + 451584);
    EXPECT_EQ(fifo_bytes(2048), iso_sector(16));
    ack();
    const Answer loc = ask(0x10);
    EXPECT_EQ(B(loc.bytes.begin(), loc.bytes.begin() + 4), B({0x00, 0x02, 0x16, 0x02}));
    EXPECT_EQ(loc.bytes[6], 0x08) << "data submode";
}

TEST_F(CdromSession, ReadNOnTheRunningStreamKeepsItsTiming) {
    const uint64_t issued = start_read(0x80);
    run(100000);
    const Answer again = ask(0x06);
    EXPECT_EQ(again.kind, 3);
    const Raise r = wait_raise();
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.cycle, issued + 451584 + 20000 + 1237952);
    ack();
}

TEST_F(CdromSession, SectorsArrivingBeforeTheAcknowledgementAreHeldAndTheOlderLost) {
    start_read(0x80);
    const Raise first = wait_raise();
    ASSERT_EQ(first.kind, 1);
    uint64_t held = 0, lost = 0;
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    held = s.held;
    lost = s.lost;
    run(225792 * 2 + 100);  // two more sectors arrive: the second replaces the first held one
    cdrom_debug_snapshot(&s);
    EXPECT_EQ(s.held, held + 2);
    EXPECT_EQ(s.lost, lost + 1);
    EXPECT_EQ(s.held_ready, 1);
    EXPECT_EQ(fifo_bytes(2048), iso_sector(0)) << "the delivered sector stays in the FIFO";
    response();
    const uint64_t acked = now();
    ack();
    const Raise released = wait_raise();
    EXPECT_EQ(released.kind, 1);
    EXPECT_EQ(released.cycle, acked + 2000);
    EXPECT_EQ(fifo_bytes(2048), iso_sector(2));
    ack();
}

TEST_F(CdromSession, PauseCompletionDependsOnTheHeadAndTheSpeed) {
    for (uint8_t mode : {uint8_t(0x80), uint8_t(0x00)}) {
        SCOPED_TRACE(mode);
        boot_standard();
        start_read(mode);
        const Answer p = ask(0x09);
        EXPECT_EQ(p.bytes, B({0x02}));
        const Raise done = wait_raise();
        EXPECT_EQ(done.kind, 2);
        EXPECT_EQ(done.cycle, p.issued + (mode != 0 ? 1124584u : 2249168u) + kIrqDelay);
        EXPECT_EQ(response(), B({0x02}));
        ack();
    }
}

TEST_F(CdromSession, InitResetsTheModeAndAnswersTwice) {
    for (uint8_t mode : {uint8_t(0xC8), uint8_t(0x00)}) {
        SCOPED_TRACE(mode);
        ask(0x0E, {mode});
        const Answer init = ask(0x0A);
        EXPECT_EQ(init.bytes, B({0x02}));
        const Raise second = wait_raise();
        EXPECT_EQ(second.kind, 2);
        EXPECT_EQ(second.cycle, init.issued + 131072 + kIrqDelay);
        ack();
        EXPECT_EQ(ask(0x0F).bytes, B({0x02, 0x20, 0x00, 0x00, 0x00})) << "the console's Init mode";
    }
}

TEST_F(CdromSession, WholeSectorModeDeliversTheRawHeader) {
    start_read(0xA0);
    wait_raise();
    const Bytes fifo = fifo_bytes(2340);
    const Bytes expected_user = iso_sector(0);
    EXPECT_EQ(B(fifo.begin(), fifo.begin() + 8), B({0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x08, 0x00}));
    EXPECT_EQ(Bytes(fifo.begin() + 12, fifo.begin() + 12 + 2048), expected_user);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 585u);
    ack();
}

TEST_F(CdromSession, WholeSectorModeOnACookedImageSynthesisesTheHeader) {
    boot(discs()->standard.iso.c_str());
    start_read(0xA0);
    wait_raise();
    const Bytes fifo = fifo_bytes(2061);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 515u);
    EXPECT_EQ(B(fifo.begin(), fifo.begin() + 12), B({0x00, 0x02, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Bytes(fifo.begin() + 12, fifo.begin() + 2060), iso_sector(0));
    EXPECT_EQ(fifo[2060], 0) << "past the 2,060 bytes the FIFO reads 0";
    ack();
}

TEST_F(CdromSession, NoDiscAndOpenLidAnswerWithErrors) {
    boot(nullptr);
    EXPECT_EQ(ask(0x01).bytes, B({0x10}));
    struct Err {
        uint8_t cmd;
        B bytes;
    };
    for (const Err& e : {Err{0x06, {0x11}}, Err{0x1B, {0x11}}, Err{0x03, {0x11}}, Err{0x15, {0x15}},
                         Err{0x14, {0x11, 0x80}}}) {
        SCOPED_TRACE(e.cmd);
        const Answer a = ask(e.cmd, {0x01});
        EXPECT_EQ(a.kind, 5);
        EXPECT_EQ(a.bytes, e.bytes);
    }
    const Answer id = ask(0x1A);
    EXPECT_EQ(id.bytes, B({0x10}));
    const Raise r = wait_raise();
    EXPECT_EQ(r.kind, 5);
    EXPECT_EQ(response(), B({0x18, 0x80}));
    ack();

    boot_standard();
    debug_force_cd_reinsert();
    const Raise lid = wait_raise();
    EXPECT_EQ(lid.kind, 5);
    EXPECT_EQ(response(), B({0x11, 0x08}));
    ack();
    const Answer read = ask(0x06);
    EXPECT_EQ(read.kind, 5);
    EXPECT_EQ(read.bytes, B({0x11}));
}

TEST_F(CdromSession, MotorOnWhileRunningIsRefused) {
    const Answer a = ask(0x07);
    EXPECT_EQ(a.kind, 5);
    EXPECT_EQ(a.bytes, B({0x03, 0x20}));
    const Answer stop = ask(0x08);
    EXPECT_EQ(stop.bytes, B({0x02}));
    const Raise stopped = wait_raise();
    EXPECT_EQ(stopped.cycle, stop.issued + 30000 + kIrqDelay);
    EXPECT_EQ(response(), B({0x00}));
    ack();
    const Answer on = ask(0x07);
    EXPECT_EQ(on.bytes, B({0x00}));
    const Raise running = wait_raise();
    EXPECT_EQ(running.kind, 2);
    EXPECT_EQ(response(), B({0x02}));
    ack();
}

}  // namespace

}  // namespace cdrom_session_test
