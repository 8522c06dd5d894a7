// The drive's reference timing models: the tape file and its refusals, the reference clock's
// command gate and draws, the simulated head's walk, the cold-status model, and the reference
// tail of the savestate section.
#include "cdrom_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "devices/cdrom/cdrom_drive.h"
#include "devices/cdrom/cdrom_snapshot.h"
#include "devices/cdrom/cdrom_source.h"
#include "runtime/sha256.h"

namespace cdrom_source_test {

namespace {

using namespace cdtest;
using B = std::vector<uint8_t>;

class CdromSource : public Drive {
protected:
    void SetUp() override { clear_env(); }
    void TearDown() override {
        clear_env();
        cdrom_init(nullptr);
        Drive::TearDown();
    }
    static void clear_env() {
        unset_model_variables();
        unsetenv("PSX_INPUT_ROUTE_FILE");  // the DMA's reference models need a route
    }
    // Switches the reference clock on with a tape of `words`.
    std::string clock_env(const std::vector<uint32_t>& words, const char* name = "tape.bin") {
        const std::string tape = dir.file(name);
        disc_test::write_file(tape, tape_bytes(words));
        setenv("PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2", 1);
        setenv("PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline", 1);
        setenv("PSX_CD_SOURCE_CLOCK_TAPE", tape.c_str(), 1);
        return tape;
    }
    static std::vector<uint32_t> small_words(uint32_t n) { return std::vector<uint32_t>(n, 100); }
    // The standard disc under the reference clock and the drive model, after a SeekL to LBA 75 up
    // to its completion, which is left unacknowledged.
    void seek_under_the_drive_model() {
        clock_env(small_words(64));
        setenv("PSX_CD_DRIVE_MODEL", "nymashock-1.29.0", 1);
        boot(discs()->standard.cue.c_str());
        ask(0x02, {0x00, 0x03, 0x00});  // LBA 75
        command(0x15);
        ASSERT_EQ(wait_raise().kind, 3);
        ack();
        ASSERT_EQ(wait_raise().kind, 2);
    }
    disc_test::ScratchDir dir;
};

struct TapeCase {
    const char* name;
    std::string bytes;
    int loads;
};

TEST_F(CdromSource, OnlyAWholeTapeLoads) {
    std::string trailing = tape_bytes({1, 2});
    trailing.push_back('\0');
    std::string magic = tape_bytes({1, 2});
    magic[11] = 'X';
    std::string magic_tail = tape_bytes({1, 2});
    magic_tail[15] = 1;
    const std::vector<uint32_t> most(1048576, 7);
    const TapeCase cases[] = {
        {"two words", tape_bytes({1, 2}), 1},
        {"the most words", tape_bytes(most), 1},
        {"a wrong magic", magic, 0},
        {"a byte after the magic's zeros", magic_tail, 0},
        {"no words", tape_bytes({}), 0},
        {"more than 1,048,576 words", tape_bytes(most, 1048577), 0},
        {"a trailing byte", trailing, 0},
        {"a missing word", tape_bytes({1, 2}, 3), 0},
        {"a short header", std::string("PSX-CD-RNG1\0\0\0\0\0\1\0", 18), 0},
    };
    for (const TapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("case.bin");
        disc_test::write_file(path, c.bytes);
        ASSERT_EQ(cd_tape_load(path.c_str()), c.loads);
        if (c.loads == 0) continue;
        // The file is the header followed by the words: its hash is the identity.
        uint8_t digest[32];
        psx_sha256_compute(c.bytes.data(), c.bytes.size(), digest);
        EXPECT_EQ(std::memcmp(cd_tape().identity, digest, 32), 0);
        EXPECT_EQ(cd_tape().position, 0u);
        EXPECT_EQ(cd_tape_identity_matches(digest, cd_tape().count), 1);
    }
    EXPECT_EQ(cd_tape_load(dir.file("absent.bin").c_str()), 0);
}

TEST_F(CdromSource, ARefusedTapeEndsTheProcessWithTheClockMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = clock_env({1});
    disc_test::write_file(path, tape_bytes({1, 2}, 0));
    EXPECT_EXIT(cdrom_init(nullptr), ::testing::ExitedWithCode(2),
                "\\[CDROM\\] Source clock needs a valid tape, source seek models and source pipeline");
}

TEST_F(CdromSource, AnExtensionKeepsThePositionAndTakesTheLongerTapesIdentity) {
    clock_env({1, 2, 3});
    const std::string longer = dir.file("longer.bin");
    disc_test::write_file(longer, tape_bytes({1, 2, 3, 4, 5}));
    setenv("PSX_CD_SOURCE_CLOCK_TAPE_EXTENSION", longer.c_str(), 1);
    boot(nullptr);
    EXPECT_EQ(cd_tape().count, 5u);
    const std::string bytes = tape_bytes({1, 2, 3, 4, 5});
    uint8_t digest[32];
    psx_sha256_compute(bytes.data(), bytes.size(), digest);
    EXPECT_EQ(std::memcmp(cd_tape().identity, digest, 32), 0);
    const std::string prefix = tape_bytes({1, 2, 3});
    psx_sha256_compute(prefix.data(), prefix.size(), digest);
    EXPECT_EQ(cd_tape_identity_matches(digest, 3), 1) << "the prefix of three words is the original tape";
    EXPECT_EQ(cd_tape_identity_matches(digest, 4), 0);
}

TEST_F(CdromSource, TheFlagsWordNamesEachModel) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        uint32_t flags;
    };
    const uint32_t clock = CD_SRC_TOC_SEEK | CD_SRC_EXPLICIT_SEEK | CD_SRC_PIPELINE | CD_SRC_CLOCK;
    const Case cases[] = {
        {{}, 0},
        {{{"PSX_CD_FIRMWARE_MODEL", "octoshock-2.2.2"}}, CD_SRC_FIRMWARE},
        {{{"PSX_CD_COLD_STATUS_MODEL", "octoshock-2.2.2"}}, CD_SRC_COLD_STATUS},
        {{{"PSX_CD_XA_EOF_MODEL", "octoshock-2.2.2"}}, CD_SRC_XA_EOF},
        {{{"PSX_CD_DMA_MODEL", "octoshock-2.2.2"}, {"PSX_INPUT_ROUTE_FILE", "route.bin"}}, CD_SRC_DMA},
        {{{"PSX_CD_TRAY_MODEL", "octoshock-2.10"}}, 0},
        {{{"CLOCK", ""}}, clock},
        {{{"CLOCK", ""}, {"PSX_CD_DRIVE_MODEL", "octoshock-2.7"}},
         clock | CD_SRC_DRIVE | CD_SRC_OCTOSHOCK_27 | CD_SRC_JITTER_FIRST},
        {{{"CLOCK", ""}, {"PSX_CD_DRIVE_MODEL", "octoshock-2.7"}, {"PSX_CD_TRAY_MODEL", "octoshock-2.10"}},
         clock | CD_SRC_DRIVE | CD_SRC_OCTOSHOCK_27 | CD_SRC_JITTER_FIRST | CD_SRC_LID_NOTICE},
        {{{"CLOCK", ""}, {"PSX_CD_DRIVE_MODEL", "octoshock-2.4.2"}, {"PSX_CD_TRAY_MODEL", "octoshock-2.10"}},
         clock | CD_SRC_DRIVE | CD_SRC_OCTOSHOCK_242 | CD_SRC_JITTER_FIRST},
        {{{"CLOCK", ""}, {"PSX_CD_DRIVE_MODEL", "octoshock-2.6.2"}, {"PSX_CD_INIT_DRAW_ORDER", "floor-first"}},
         clock | CD_SRC_DRIVE | CD_SRC_OCTOSHOCK_262},
        {{{"CLOCK", ""}, {"PSX_CD_DRIVE_MODEL", "nymashock-1.29.0"}}, clock | CD_SRC_DRIVE},
        {{{"CLOCK", ""}, {"PSX_CD_DRIVE_MODEL", "nymashock-1.32.1"}, {"PSX_CD_INIT_DRAW_ORDER", "jitter-first"}},
         clock | CD_SRC_DRIVE | CD_SRC_JITTER_FIRST},
        {{{"CLOCK", ""}, {"PSX_CD_CDDA_MODEL", "octoshock-2.3"}}, clock | CD_SRC_CDDA},
    };
    for (const Case& c : cases) {
        clear_env();
        for (const auto& [name, value] : c.env) {
            if (std::strcmp(name, "CLOCK") == 0) clock_env(small_words(4));
            else setenv(name, value, 1);
        }
        boot(nullptr);
        EXPECT_EQ(source_snapshot_flags(), c.flags) << "case " << (&c - cases);
    }
}

// Under the clock a command waits for its arrival gate (12,315 cycles and a draw), 1,815 cycles a
// parameter and 8,500 more; the interrupt then comes without the 5,000-cycle delay.
TEST_F(CdromSource, TheClockExecutesACommandAfterItsGates) {
    struct Case {
        const char* name;
        uint8_t cmd;
        std::vector<uint8_t> params;
        std::vector<uint32_t> words;
        uint64_t wait;
        uint32_t position;
    };
    const Case cases[] = {
        {"GetID, a small first word", 0x1A, {}, {0x00000123, 5}, 12315 + 0x123 + 8500, 1},
        // 0x1BB9 & 0xFFF = 3,001 and 0x0FFF are skipped; 0xF0000BB8 & 0xFFF = 3,000 is taken.
        {"GetID, two words skipped", 0x1A, {}, {0x1BB9, 0x0FFF, 0xF0000BB8, 5}, 12315 + 3000 + 8500, 3},
        {"Setmode, one parameter", 0x0E, {0x80}, {0, 5}, 12315 + 0 + 1815 + 8500, 1},
        {"Test 0x20, one parameter", 0x19, {0x20}, {7, 5}, 12315 + 7 + 1815 + 8500, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_env();
        clock_env(c.words);
        boot(nullptr);
        const uint64_t t = now();
        index(0);
        for (uint8_t p : c.params) cdrom_write(kPort2, p);
        cdrom_write(kPort1, c.cmd);
        EXPECT_EQ(cdrom_read(kPort0) & 0x80, 0x80) << "busy while queued";
        EXPECT_EQ(cd_tape().position, c.position);
        EXPECT_EQ(g_cdrom.source.clock.words_consumed, 1u);
        const Raise r = wait_raise();
        EXPECT_EQ(r.kind, 3);
        EXPECT_EQ(r.cycle, t + c.wait);
        response();
        ack();
    }
}

TEST_F(CdromSource, TheNextCommandWaitsForTheAcknowledgementGate) {
    clock_env({0, 0, 5});
    boot(nullptr);
    EXPECT_EQ(ask(0x01).kind, 3);
    const uint64_t acked = now();
    command(0x01);
    const Raise r = wait_raise();
    // The arrival gate (12,315 cycles) is later than the acknowledgement gate (2,000).
    EXPECT_EQ(r.cycle, acked + 12315 + 8500);
    EXPECT_EQ(g_cdrom.source.clock.ack_gate, 0u) << "a new interrupt clears the acknowledgement gate";
}

struct Fatal {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;
    std::vector<uint32_t> words;
    void (*act)();
    const char* message;
};

TEST_F(CdromSource, UncoveredSituationsEndTheProcessWithStatusTwo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Fatal cases[] = {
        {"an exhausted tape", {}, {0x0FFF, 0x0FFF}, [] { command(0x01); },
         "\\[CDROM\\] Source clock random tape exhausted at word 2"},
        {"a parameter after the command", {}, {5, 5},
         [] {
             command(0x01);
             cdrom_write(kPort2, 0x00);
         },
         "\\[CDROM\\] Source argument after command write is unqualified"},
        {"Play without reference CD audio", {}, {5}, [] { command(0x03); },
         "\\[CDROM\\] Source clock CDDA Play seek is not qualified"},
        {"a scan under reference CD audio", {{"PSX_CD_CDDA_MODEL", "octoshock-2.3"}}, {5}, [] { command(0x04); },
         "\\[CDROM\\] Source CDDA scan commands unqualified"},
    };
    for (const Fatal& c : cases) {
        SCOPED_TRACE(c.name);
        clear_env();
        clock_env(c.words);
        for (const auto& [name, value] : c.env) setenv(name, value, 1);
        boot(nullptr);
        EXPECT_EXIT(c.act(), ::testing::ExitedWithCode(2), c.message);
    }
}

TEST_F(CdromSource, TheHeadWalksPastItsTargetAndBackEightSectors) {
    clock_env(small_words(4));
    setenv("PSX_CD_DRIVE_MODEL", "octoshock-2.7", 1);
    boot(nullptr);
    CdSourceHead& head = g_cdrom.source.head;
    head = CdSourceHead{1, 0, 10, 1, 0, now() + CD_SECTOR_1X, -1};
    std::vector<int32_t> walk;
    for (int i = 0; i < 14; ++i) {
        run(CD_SECTOR_1X);
        source_drive_head_update();
        walk.push_back(head.lba);
    }
    EXPECT_EQ(walk, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 3, 4, 5}));
    EXPECT_EQ(head.reported_lba, 4) << "the LBA before the last step";

    // Unsettled, the head turns one sector before its target; it never goes below -150.
    head = CdSourceHead{1, -145, -143, 0, 0, now() + CD_SECTOR_1X, -1};
    walk.clear();
    for (int i = 0; i < 3; ++i) {
        run(CD_SECTOR_1X);
        source_drive_head_update();
        walk.push_back(head.lba);
    }
    EXPECT_EQ(walk, (std::vector<int32_t>{-144, -150, -149}));
    head.next_step = ~0ull;
    run(CD_SECTOR_1X * 3);
    source_drive_head_update();
    EXPECT_EQ(head.lba, -149) << "a stalled head stays";
}

TEST_F(CdromSource, TheColdStatusModelClearsTheShellBitAfterTheFirstAnswer) {
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    setenv("PSX_CD_COLD_STATUS_MODEL", "octoshock-2.2.2", 1);
    boot(discs()->standard.cue.c_str());
    EXPECT_EQ(ask(0x01).bytes, B({0x12}));
    EXPECT_EQ(ask(0x01).bytes, B({0x02}));
    clear_env();
    boot(discs()->standard.cue.c_str());
    EXPECT_EQ(ask(0x01).bytes, B({0x02}));
}

// The second response's delay after its command: the reference seek time of each model.
TEST_F(CdromSource, TheSeekModelsTimeTheirSecondResponses) {
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    setenv("PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2", 1);
    setenv("PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2", 1);
    boot(discs()->standard.cue.c_str());
    struct Step {
        const char* name;
        uint8_t cmd;
        std::vector<uint8_t> target;  // Setloc first when not empty
        uint64_t second;              // cycles from the command to its INT2
    };
    const Step steps[] = {
        // From the head at 00:00:00 (LBA -150), paused: 20,000 + 2,475,904, and one sector for SeekL.
        {"SeekL from the power-on head", 0x15, {0x00, 0x02, 0x00}, 20000 + 2475904 + 451584},
        // Ten sectors on, no longer paused: the 20,000-cycle floor.
        {"SeekP over ten sectors", 0x16, {0x00, 0x02, 0x10}, 20000},
        // ReadTOC: from no delivered sector, idle and paused by the TOC model afterwards.
        {"ReadTOC", 0x1E, {}, 20000 + 2475904 + 30000000},
        // From the head at LBA 10 to LBA 3,000: 2,990 sectors, the long-seek figure instead of the pause's.
        {"SeekL far", 0x15, {0x00, 0x42, 0x00}, 2990 * 1568 / 15 + 10160640 + 451584},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (!step.target.empty()) {
            command(0x02, {step.target[0], step.target[1], step.target[2]});
            ASSERT_EQ(wait_raise().kind, 3);
            ack();
        }
        const uint64_t issued = now();
        command(step.cmd);
        const Raise first = wait_raise();
        ASSERT_EQ(first.kind, 3);
        EXPECT_EQ(first.cycle, issued + kIrqDelay);
        response();
        ack();
        const Raise second = wait_raise();
        EXPECT_EQ(second.kind, 2);
        EXPECT_EQ(second.cycle, issued + step.second + kIrqDelay);
        response();
        ack();
    }
}

// The drive model adds its settling time to seeks of 3 to 11 sectors, at both speeds, in the
// seek of a read start or explicit seek and in ReadTOC's seek back to LBA 0.
TEST_F(CdromSource, TheDriveModelSettlesSeeksOfThreeToElevenSectors) {
    clock_env(std::vector<uint32_t>(256, 0));  // every jitter draw 0
    setenv("PSX_CD_DRIVE_MODEL", "nymashock-1.29.0", 1);
    boot(nullptr);
    ASSERT_NE(g_cdrom.source.flags & CD_SRC_DRIVE, 0u);
    for (const bool fast : {false, true}) {
        for (const int32_t n : {2, 3, 7, 11, 12, 200}) {
            SCOPED_TRACE(testing::Message() << (fast ? "double speed, " : "single speed, ") << n << " sectors");
            const int64_t settle = n >= 3 && n <= 11 ? (fast ? 903168 : 1806336) : 0;
            const int64_t want = std::max<int64_t>(n * 1568 / 15, 20000) + settle;
            g_cdrom.mode = fast ? 0x80 : 0x00;
            g_cdrom.status = 0x02;  // motor on, not paused
            g_cdrom.paused = 0;
            uint32_t jitter = 1;
            EXPECT_EQ(source_seek_cycles(1000, 1000 + n, &jitter), want);
            EXPECT_EQ(jitter, 0u);
            EXPECT_EQ(source_seek_cycles(1000 + n, 1000), want) << "backwards";

            // ReadTOC from the last delivered sector while the status shows a read under way.
            g_cdrom.status = 0x22;
            g_cdrom.reading = 0;
            g_cdrom.source.head.moving = 0;
            g_cdrom.delivered_lba = n;
            source_toc_seek();
            EXPECT_EQ(g_cdrom.pending_due - cd_now(), uint64_t(want + 30000000));
        }
    }
}

// Init under the clock: the drive resets 1,136,000 cycles after the command executes and answers
// INT2 then; meanwhile only Getstat and Init are covered.
TEST_F(CdromSource, TheClocksInitResetsTheDriveAfterItsDelay) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    clock_env({0, 0, 0, 0, 0, 0, 0, 0});
    boot(nullptr);
    EXPECT_EQ(ask(0x0E, {0x80}).kind, 3);
    const uint64_t issued = now();
    command(0x0A);
    const Raise first = wait_raise();
    ASSERT_EQ(first.kind, 3);
    const uint64_t executed = issued + 12315 + 8500;
    EXPECT_EQ(first.cycle, executed);
    EXPECT_EQ(response(), B({0x10}));
    ack();
    EXPECT_EXIT(command(0x0E, {0x00}); run(40000), ::testing::ExitedWithCode(2),
                "\\[CDROM\\] Source command during drive reset is unqualified");
    const Raise second = wait_raise();
    EXPECT_EQ(second.kind, 2);
    EXPECT_EQ(second.cycle, executed + 1136000);
    EXPECT_EQ(response(), B({0x10}));
    ack();
    EXPECT_EQ(ask(0x0F).bytes, B({0x10, 0x20, 0x00, 0x00, 0x00})) << "mode 0x20 after the reset";
    EXPECT_EQ(ask(0x19, {0x05}).bytes, B({0x00, 0x00}));
}

// Under the drive model SeekL leaves the head settled six sectors before the target, walking.
TEST_F(CdromSource, TheDriveModelPlacesTheHeadWhenASeekCompletes) {
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    ASSERT_NO_FATAL_FAILURE(seek_under_the_drive_model());
    const CdSourceHead& head = g_cdrom.source.head;
    EXPECT_EQ(head.moving, 1);
    EXPECT_EQ(head.settled, 1);
    EXPECT_EQ(head.target, 75);
    EXPECT_EQ(head.lba, 69);
    EXPECT_EQ(head.next_step, g_cdrom.irq_due + CD_SECTOR_1X);
    ack();

    // GetlocP reports the LBA the head left at its last step.
    run(3 * CD_SECTOR_1X);
    const Answer at = ask(0x11);
    ASSERT_EQ(at.bytes.size(), 8u);
    const int32_t reported = head.reported_lba;
    EXPECT_GT(reported, 69);
    const int32_t a = reported + 150;
    EXPECT_EQ(B(at.bytes.begin() + 5, at.bytes.end()),
              B({uint8_t((a / 4500 / 10) * 16 + a / 4500 % 10), uint8_t((a % 4500 / 75 / 10) * 16 + a % 4500 / 75 % 10),
                 uint8_t((a % 75 / 10) * 16 + a % 75 % 10)}));
}

// Under the drive model a read start seeks from where the simulated head walks, not from the head
// position: five sectors short of the position cost the short-seek settle of 1,806,336 cycles.
TEST_F(CdromSource, TheDriveModelsReadStartSeeksFromTheSimulatedHead) {
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    const struct Case {
        const char* name;
        int32_t head_lba;    // the simulated head, stalled there; the head position is LBA 75
        uint64_t extra;      // cycles beyond the read start from the head position
    } cases[] = {
        {"the head at the position", 75, 0},
        {"the head five sectors short", 70, 1806336},
        {"the head forty sectors short", 35, 0},
    };
    uint64_t base = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(seek_under_the_drive_model());
        ack();
        ASSERT_EQ(cd_head_lba(), 75);
        g_cdrom.source.head = CdSourceHead{1, c.head_lba, 75, 1, 0, ~0ull, -1};
        command(0x06);
        const Raise started = wait_raise();
        ASSERT_EQ(started.kind, 3);
        response();
        ack();
        const Raise first = wait_raise();
        ASSERT_EQ(first.kind, 1);
        const uint64_t delay = first.cycle - started.cycle;
        if (c.head_lba == 75) base = delay;
        EXPECT_EQ(delay, base + c.extra);
    }
}

// A replayed tray open under the lid-notice model: the notice is taken at the next register
// access and answers [0x16, 0x08] with INT5 for a drive that was paused.
TEST_F(CdromSource, TheLidNoticeAnswersTheBusyByte) {
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    clock_env(small_words(64));
    setenv("PSX_CD_DRIVE_MODEL", "octoshock-2.7", 1);
    setenv("PSX_CD_TRAY_MODEL", "octoshock-2.10", 1);
    boot(discs()->standard.cue.c_str());
    ASSERT_EQ(cdrom_route_tray_open(), 1);
    EXPECT_EQ(g_cdrom.source.lid_notice_pending, 1);
    const Raise lid = wait_raise();
    EXPECT_EQ(lid.kind, 5);
    EXPECT_EQ(response(), B({0x16, 0x08}));
    ack();
    EXPECT_EQ(ask(0x01).bytes, B({0x10}));
}

struct LidCase {
    const char* model;
    uint8_t open_irq;         // 0: no lid interrupt
    B open_answer;
    uint8_t read_kind;        // ReadN during the spin-up
};

// The compatibility lids: the status at the open, the lid interrupt, and the spin-up after the
// close during which commands answer an error.
TEST_F(CdromSource, TheCompatibilityLidsOpenAndSpinUp) {
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    const LidCase cases[] = {
        {"octoshock-2.4.2", 5, {0x16, 0x08}, 5},
        {"octoshock-2.6.2", 5, {0x16, 0x08}, 3},
        {"octoshock-2.7", 0, {}, 5},
    };
    for (const LidCase& c : cases) {
        SCOPED_TRACE(c.model);
        clear_env();
        clock_env(small_words(64));
        setenv("PSX_CD_DRIVE_MODEL", c.model, 1);
        boot(discs()->standard.cue.c_str());
        ASSERT_EQ(cdrom_route_tray_open(), 1);
        run(100000);
        EXPECT_EQ(flags(), c.open_irq) << "the lid interrupt is raised with the open";
        if (c.open_irq != 0) {
            EXPECT_EQ(response(), c.open_answer);
            ack();
        }
        ASSERT_EQ(cdrom_route_tray_close(), 1);
        const uint64_t closed = now();
        EXPECT_EQ(g_cdrom.status & 0x02, 0) << "the motor spins up after the close";
        const Answer read = ask(0x06);
        EXPECT_EQ(read.kind, c.read_kind);
        if (c.read_kind == 5) {
            EXPECT_EQ(read.bytes, B({0x11, 0x80}));
        }
        if (c.read_kind == 3) ask(0x09);
        const Answer stop = ask(0x08);
        EXPECT_EQ(stop.kind, 5) << "Stop answers an error during every model's spin-up";
        run(closed + 33868800 - now() + 1);
        EXPECT_EQ(g_cdrom.status & 0x02, 0x02) << "spun up";
        EXPECT_EQ(g_cdrom.lid_timer, 0u);
    }
}

// The reference DMA FIFO: a request write with bit 7 loads the staged sector, bit 6 alone skips four
// bytes, neither empties it, and with nothing staged the last sector comes again padded to 4,096.
TEST_F(CdromSource, TheReferenceDmaFifoFollowsTheRequestRegister) {
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    setenv("PSX_CD_DMA_MODEL", "octoshock-2.2.2", 1);
    setenv("PSX_INPUT_ROUTE_FILE", "route.bin", 1);
    boot(discs()->standard.cue.c_str());
    ask(0x02, {0x00, 0x02, 0x16});  // LBA 16
    command(0x06);
    ASSERT_EQ(wait_raise().kind, 3);
    ack();
    ASSERT_EQ(wait_raise().kind, 1);
    const Bytes sector = iso_sector(16);
    auto read = [](int n) {
        B out;
        for (int i = 0; i < n; ++i) out.push_back(uint8_t(cdrom_read(kPort2)));
        return out;
    };
    index(0);
    EXPECT_EQ(cdrom_read(kPort0) & 0x40, 0) << "nothing loaded before the request";
    cdrom_write(kPort3, 0x80);
    EXPECT_EQ(cdrom_read(kPort0) & 0x40, 0x40);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 512u);
    EXPECT_EQ(read(4), B(sector.begin(), sector.begin() + 4));
    cdrom_write(kPort3, 0x40);
    EXPECT_EQ(read(4), B(sector.begin() + 8, sector.begin() + 12));
    cdrom_write(kPort3, 0x00);
    EXPECT_EQ(cdrom_read(kPort0) & 0x40, 0) << "emptied";
    cdrom_write(kPort3, 0x80);
    EXPECT_EQ(cdrom_dma_sector_word_count(), 1024u) << "nothing staged: the whole FIFO";
    const B again = read(4096);
    EXPECT_EQ(B(again.begin(), again.begin() + 2048), B(sector.begin(), sector.end()));
    EXPECT_EQ(B(again.begin() + 2340, again.end()), B(4096 - 2340, 0));
    ack();
}

// Reference CD audio's second responses: Stop after 33,868 cycles with the motor on and 5,000 with
// it off, MotorOn after 3,386,880; Play at double speed ends the process.
TEST_F(CdromSource, TheCdAudioModelTimesStopAndMotorOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    clock_env(small_words(64));
    setenv("PSX_CD_CDDA_MODEL", "octoshock-2.3", 1);
    boot(discs()->standard.cue.c_str());
    struct Step {
        uint8_t cmd;
        uint64_t second;
    };
    for (const Step& step : {Step{0x08, 33868}, Step{0x08, 5000}, Step{0x07, 3386880}}) {
        SCOPED_TRACE(int(step.cmd));
        command(step.cmd);
        const Raise first = wait_raise();
        ASSERT_EQ(first.kind, 3);
        response();
        ack();
        const Raise second = wait_raise();
        EXPECT_EQ(second.kind, 2);
        EXPECT_EQ(second.cycle, first.cycle + step.second);
        response();
        ack();
    }
    ask(0x0E, {0x80});
    EXPECT_EXIT(command(0x03); run(100000), ::testing::ExitedWithCode(2), "");
}

B save() {
    B image(cdrom_snapshot_bytes());
    cdrom_snapshot_write(image.data());
    return image;
}

int load(const B& image) { return cdrom_snapshot_read(image.data(), uint32_t(image.size())); }

// Offsets in the reference tail, which follows the version-5 part.
constexpr uint32_t kTail = CDROM_SNAPSHOT_V5_BYTES;
constexpr uint32_t kTailAlways = 59;                   // magic .. lid interrupt flag
constexpr uint32_t kClockPhase = kTail + kTailAlways + 24 + 32 + 12;

TEST_F(CdromSource, ASectionSavedUnderTheClockCarriesItsTailAndLoadsOnlyUnderIt) {
    clock_env({5, 6, 7, 8, 9, 10});
    boot(nullptr);
    command(0x01);  // queued: the arrival gate is open in the saved state
    const uint64_t gate = g_cdrom.source.clock.command_gate;
    const B image = save();
    // Always 59 bytes, the clock 76 and the lid notice 2.
    ASSERT_EQ(image.size(), CDROM_SNAPSHOT_V5_BYTES + 59u + 76u + 2u);
    EXPECT_EQ(std::memcmp(image.data() + kTail, "SCD2", 4), 0);

    ask(0x01);
    ask(0x01);
    ASSERT_EQ(cd_tape().position, 3u);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(cd_tape().position, 1u) << "the tape goes back with the state";
    EXPECT_EQ(g_cdrom.source.clock.words_consumed, 1u);
    EXPECT_EQ(g_cdrom.source.clock.command_gate, gate) << "gates are absolute";
    EXPECT_EQ(g_cdrom.busy, 1u);

    B bad = image;
    const uint8_t two[4] = {2, 0, 0, 0};  // the argument phase is -1..1
    std::memcpy(bad.data() + kClockPhase, two, 4);
    EXPECT_EQ(load(bad), 0);
    EXPECT_EQ(load(B(image.begin(), image.end() - 1)), 0);
    EXPECT_EQ(load(B(image.begin(), image.begin() + CDROM_SNAPSHOT_V5_BYTES)), 0) << "the tail is required";

    // Another tape: its identity does not match the saved one.
    clock_env({9, 9, 9, 9, 9, 9}, "other.bin");
    boot(nullptr);
    EXPECT_EQ(load(image), 0);

    // Without the models the section is refused.
    clear_env();
    boot(nullptr);
    EXPECT_EQ(load(image), 0);
    EXPECT_EQ(save().size(), size_t(CDROM_SNAPSHOT_V5_BYTES));
}

TEST_F(CdromSource, TheTailHoldsTheSectionsOfTheActiveModels) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> env;
        bool clock;
        uint32_t tail;
    };
    const Case cases[] = {
        {"explicit seek alone", {{"PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2"}}, false, 0},
        {"firmware", {{"PSX_CD_FIRMWARE_MODEL", "octoshock-2.2.2"}}, false, 59 + 2},
        {"reference DMA", {{"PSX_CD_DMA_MODEL", "octoshock-2.2.2"}, {"PSX_INPUT_ROUTE_FILE", "route.bin"}}, false,
         59 + 2 + 6448},
        {"drive model", {{"PSX_CD_DRIVE_MODEL", "nymashock-1.29.0"}}, true, 59 + 76 + 32 + 2},
        {"CD audio", {{"PSX_CD_CDDA_MODEL", "octoshock-2.3"}}, true, 59 + 76 + 4748 + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_env();
        if (c.clock) clock_env(small_words(8));
        for (const auto& [name, value] : c.env) setenv(name, value, 1);
        boot(nullptr);
        const B image = save();
        EXPECT_EQ(image.size(), CDROM_SNAPSHOT_V5_BYTES + c.tail);
        EXPECT_EQ(load(image), 1);
        // Under any model only its own section size loads: an older layout is refused.
        EXPECT_EQ(load(B(image.begin(), image.begin() + CDROM_SNAPSHOT_V4_BYTES)), 0);
    }
}

// Reference CD audio on the disc with two audio tracks, under the clock with a tape of 100s.
class CdromSourceCdda : public CdromSource {
protected:
    void boot_cdda(uint8_t mode = 0) {
        clock_env(small_words(256));
        setenv("PSX_CD_CDDA_MODEL", "octoshock-2.3", 1);
        boot(write_cdda_disc(dir).c_str());
        if (mode != 0) ask(0x0E, {mode});
    }
    // The Play command's history record.
    static CdromPlayDiagnostics last_play() {
        const CdromCommandRecord* ring = nullptr;
        const uint64_t total = cdrom_debug_get_command_history(&ring);
        for (uint64_t i = total; i > 0; --i) {
            const CdromCommandRecord& r = ring[(i - 1) % CDROM_COMMAND_HISTORY_CAPACITY];
            if (r.kind == 'C' && r.cmd == 0x03) return r.play;
        }
        return {};
    }
};

// Play seeks with the reference seek time from the head (00:00:00, paused after power-on) to its
// start: max(n x 1568 / 15, 20,000) + 2,475,904 + the tape's jitter of 100.
TEST_F(CdromSourceCdda, PlayChoosesItsTrackAndSeeksThere) {
    struct Case {
        const char* name;
        std::vector<uint8_t> setloc;  // Setloc first when not empty
        std::vector<uint8_t> params;
        int32_t start;
        int track;
        uint32_t seek;
    };
    const Case cases[] = {
        {"track 2", {}, {0x02}, 125, 2, 275 * 1568 / 15 + 2475904 + 100},
        {"a track past the last plays the last", {}, {0x09}, 160, 3, 310 * 1568 / 15 + 2475904 + 100},
        {"no track: from the Setloc target in track 2's pregap", {0x00, 0x03, 0x40}, {}, 115, 2,
         265 * 1568 / 15 + 2475904 + 100},
        {"track 1 is the data track", {}, {0x01}, 0, 1, 20000 + 2475904 + 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot_cdda();
        if (!c.setloc.empty()) ask(0x02, {c.setloc[0], c.setloc[1], c.setloc[2]});
        index(0);
        for (uint8_t p : c.params) cdrom_write(kPort2, p);
        cdrom_write(kPort1, 0x03);
        const Raise r = wait_raise();
        EXPECT_EQ(r.kind, 3);
        EXPECT_EQ(response(), B({0x02}));
        ack();
        const CdromPlayDiagnostics play = last_play();
        EXPECT_EQ(play.started, 1);
        EXPECT_EQ(play.start_lba, c.start);
        EXPECT_EQ(play.seek_from_lba, -150);
        EXPECT_EQ(play.total_delay, c.seek);
        EXPECT_EQ(play.jitter, 100u);
        EXPECT_EQ(play.due_cycle, r.cycle + c.seek);
        EXPECT_EQ(play.words_after, play.words_before + 1);
        EXPECT_EQ(g_cdrom.cdda_track, c.track);
        EXPECT_EQ(g_cdrom.status, 0x42) << "seeking";
        EXPECT_EQ(g_cdrom.last_subq_valid, 1u) << "Q prefetched";
        EXPECT_EQ(g_cdrom.last_subq[1], cd_bcd(c.track));
    }
}

// After the seek the first sector only turns the status to playing; the audio then passes a
// two-sector delay line: sector 125 reaches the SPU three sector periods after the seek.
TEST_F(CdromSourceCdda, AudioComesOutTwoSectorsLate) {
    boot_cdda();
    command(0x03, {0x02});
    const Raise r = wait_raise();
    ack();
    const uint64_t seeked = r.cycle + 275 * 1568 / 15 + 2475904 + 100;
    run(seeked - 1 - now());
    EXPECT_EQ(g_cdrom.status & 0xC0, 0x40);
    run(1);
    EXPECT_EQ(g_cdrom.status & 0xC0, 0x80) << "playing after the seek";
    run(2 * CD_SECTOR_1X);
    EXPECT_EQ(spu_cd_audio_available(), 0u) << "two sectors in the delay line";
    EXPECT_EQ(g_cdrom.source.cdda.fill, 2);
    run(CD_SECTOR_1X - 1);
    EXPECT_EQ(spu_cd_audio_available(), 0u);
    run(1);
    EXPECT_EQ(pop(588), sector_frames(125));
    run(CD_SECTOR_1X);
    EXPECT_EQ(pop(588), sector_frames(126));
    // Muted, the sector that leaves the line is silence.
    ask(0x0B);
    run(CD_SECTOR_1X - (now() - seeked) % CD_SECTOR_1X);
    EXPECT_EQ(pop(588), Frames(2 * 588, 0));
}

// Report mode: a report at each change of the absolute frame's tens digit, relative time at odd
// digits and absolute at even ones, the peak of the right channel with bit 15 while the absolute
// seconds are odd, of the left channel while they are even. Sector n's right peak is n x 64 + 587.
TEST_F(CdromSourceCdda, ReportsFollowTheQBlocksTensDigit) {
    boot_cdda(0x04);
    command(0x03, {0x02});
    const Raise play = wait_raise();
    ack();
    const uint64_t first = play.cycle + 275 * 1568 / 15 + 2475904 + 100 + CD_SECTOR_1X;
    struct Report {
        int32_t lba;
        B bytes;
    };
    const Report reports[] = {
        {125, {0x82, 0x02, 0x01, 0x00, 0x80, 0x00, 0x8B, 0xA1}},  // 00:03:50, relative 00:00:00
        {135, {0x82, 0x02, 0x01, 0x00, 0x03, 0x60, 0x0B, 0xA4}},  // absolute 00:03:60
        {145, {0x82, 0x02, 0x01, 0x00, 0x80, 0x20, 0x8B, 0xA6}},  // relative 00:00:20
        {150, {0x82, 0x03, 0x00, 0x00, 0x04, 0x00, 0xCB, 0x27}},  // 00:04:00: track 3's pregap, left
    };
    for (const Report& expected : reports) {
        SCOPED_TRACE(expected.lba);
        const Raise r = wait_raise();
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.cycle, first + uint64_t(expected.lba - 125) * CD_SECTOR_1X) << "presented as it is read";
        EXPECT_EQ(response(), expected.bytes);
        ack();
    }
    // GetlocP answers the last Q block, LBA 150's: track 3, index 0, 00:00:10 before its start, 00:04:00.
    EXPECT_EQ(ask(0x11).bytes, B({0x03, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00}));
}

// A report queued while an interrupt is pending waits for its acknowledgement gate.
TEST_F(CdromSourceCdda, AQueuedReportWaitsForTheAcknowledgementGate) {
    boot_cdda(0x04);
    command(0x03, {0x02});
    const Raise play = wait_raise();
    const uint64_t report = play.cycle + 275 * 1568 / 15 + 2475904 + 100 + CD_SECTOR_1X;
    run(report + 1000 - now());
    EXPECT_EQ(g_cdrom.source.cdda.report_length, 8) << "queued behind the Play's INT3";
    response();
    ack();
    const uint64_t acked = now();
    const Raise r = wait_raise();
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.cycle, acked + 2000);
    EXPECT_EQ(response(), B({0x82, 0x02, 0x01, 0x00, 0x80, 0x00, 0x8B, 0xA1}));
}

// Playback ends at a lead-out Q block, or with auto-pause at a change of track: paused, the delay
// line emptied, and INT4 [status]. The sectors left in the delay line are never played.
TEST_F(CdromSourceCdda, PlaybackEndsAtTheLeadOutOrWithAutoPauseAtTheNextTrack) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t track;
        int32_t start, end;  // the first sector not played
    };
    const Case cases[] = {
        {"auto-pause at track 3", 0x02, 0x02, 125, 150},
        {"the lead-out after track 3", 0x00, 0x03, 160, 200},
        {"the lead-out after tracks 2 and 3", 0x00, 0x02, 125, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot_cdda(c.mode);
        command(0x03, {c.track});
        const Raise play = wait_raise();
        ack();
        const uint64_t seek = last_play().total_delay;
        const Raise end = wait_raise(uint64_t(100) * CD_SECTOR_1X);
        EXPECT_EQ(end.kind, 4);
        // The seek's end, one period per sector played, and the step that meets the end.
        EXPECT_EQ(end.cycle, play.cycle + seek + uint64_t(c.end - c.start + 1) * CD_SECTOR_1X);
        EXPECT_EQ(response(), B({0x02}));
        ack();
        EXPECT_EQ(spu_cd_audio_available(), uint32_t(c.end - c.start - 2) * 588);
        EXPECT_EQ(g_cdrom.paused, 1);
        EXPECT_EQ(g_cdrom.cdda_playing, 0u);
        EXPECT_EQ(g_cdrom.source.cdda.fill, 0);
        pop(uint32_t(c.end - c.start - 3) * 588);
        EXPECT_EQ(pop(588), sector_frames(uint32_t(c.end - 3)));
    }
}

// Q blocks of the data track carry control bit 0x40: nothing goes to the SPU for them.
TEST_F(CdromSourceCdda, TheDataTrackPlaysNothing) {
    boot_cdda();
    ask(0x03, {0x01});
    run(20 * CD_SECTOR_1X);
    EXPECT_EQ(g_cdrom.cdda_playing, 1u);
    EXPECT_GT(g_cdrom.source.cdda.sectors_read, 10);
    EXPECT_EQ(spu_cd_audio_available(), 0u);
}

// Pause while playing goes back the sectors read since the start, at most four, and times its INT2
// from there: (L x 42,596 / 4,500 + 1,124,584) x 2 at single speed.
TEST_F(CdromSourceCdda, PauseStepsBackTheSectorsRead) {
    struct Case {
        int read;
        int32_t paused_at;
    };
    for (const Case& c : {Case{2, 125}, Case{7, 128}}) {
        SCOPED_TRACE(c.read);
        boot_cdda();
        ask(0x03, {0x02});
        while (g_cdrom.source.cdda.sectors_read < c.read) run(10000);
        ASSERT_EQ(g_cdrom.cdda_lba, 125 + c.read);
        command(0x09);
        const Raise first = wait_raise();
        ASSERT_EQ(first.kind, 3);
        EXPECT_EQ(cd_head_lba(), c.paused_at);
        response();
        ack();
        const Raise second = wait_raise();
        EXPECT_EQ(second.kind, 2);
        EXPECT_EQ(second.cycle, first.cycle + uint64_t(c.paused_at * 42596 / 4500 + 1124584) * 2);
        response();
        ack();
    }
}

TEST_F(CdromSourceCdda, UncoveredPlaybackEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        void (*act)();
        const char* message;
    };
    const Case cases[] = {
        {"a Play position before track 1", [] { ask(0x02, {0x00, 0x00, 0x00}); command(0x03); run(100000); }, ""},
        {"64 sectors due in one advance",
         [] {
             ask(0x03, {0x02});
             cdrom_advance(uint32_t(g_cdrom.cdda_countdown) + 63 * CD_SECTOR_1X);
         },
         ""},
        {"double speed while playing", [] { ask(0x03, {0x02}); command(0x0E, {0x80}); run(100000); },
         "\\[CDROM\\] Source CDDA double speed unqualified"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot_cdda();
        EXPECT_EXIT(c.act(), ::testing::ExitedWithCode(2), c.message);
    }
    // 63 in one advance are covered: the step after the seek and sectors 125..186.
    boot_cdda();
    ask(0x03, {0x02});
    cdrom_advance(uint32_t(g_cdrom.cdda_countdown) + 62 * CD_SECTOR_1X);
    EXPECT_EQ(g_cdrom.cdda_playing, 1u);
    EXPECT_EQ(g_cdrom.cdda_lba, 187);
}

// A section saved during playback carries the delay line and the report state: loaded back, the
// same samples and reports follow.
TEST_F(CdromSourceCdda, ASectionSavedDuringPlaybackPlaysOnTheSame) {
    boot_cdda(0x04);
    ask(0x03, {0x02});
    while (g_cdrom.source.cdda.sectors_read < 5) run(10000);
    const B image = save();
    auto next_audio = [] {
        spu_cd_audio_reset();
        run(4 * CD_SECTOR_1X);
        return pop(4 * 588);
    };
    const Frames played = next_audio();
    ASSERT_EQ(played.size(), 4u * 2 * 588);
    ASSERT_EQ(load(image), 1);
    EXPECT_EQ(next_audio(), played);
}

// Under the clock a sector that arrives before the acknowledgement gate is held until the gate;
// without the clock it is delivered when it arrives.
TEST_F(CdromSource, TheClockHoldsASectorUntilTheAcknowledgementGate) {
    if (discs()->standard.iso.empty()) GTEST_SKIP() << "the test disc could not be mastered";
    struct Case {
        const char* name;
        bool clock;
        uint64_t ack_before;  // cycles before the next sector arrives
        bool held;
    };
    const Case cases[] = {
        {"the clock, acknowledged 1,000 cycles before", true, 1000, true},
        {"the clock, acknowledged 3,000 cycles before", true, 3000, false},
        {"no clock, acknowledged 1,000 cycles before", false, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_env();
        if (c.clock) clock_env(small_words(64));
        boot(discs()->standard.cue.c_str());
        ask(0x02, {0x00, 0x02, 0x16});
        ask(0x06);
        ASSERT_EQ(wait_raise().kind, 1);
        response();
        const uint64_t due = g_cdrom.next_sector_due;
        run(due - c.ack_before - now());
        ack();
        const uint64_t acked = now();
        const Raise r = wait_raise();
        EXPECT_EQ(r.kind, 1);
        EXPECT_EQ(r.cycle, c.held ? acked + 2000 : due);
        ask(0x09);
    }
}

}  // namespace

}  // namespace cdrom_source_test
