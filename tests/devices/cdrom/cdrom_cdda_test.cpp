// CD audio: Play on a disc with a data track and two audio tracks with pregaps; the samples
// pushed to the SPU, the reports, the end of a track, mute and the volume matrix.
#include "cdrom_fixture.h"

namespace cdrom_cdda_test {

namespace {

using namespace cdtest;
using B = std::vector<uint8_t>;

// CD audio runs at the drive's advances, which the scheduler makes at least every 16,384 cycles
// of charged time; wait_raise charges in steps of 2,000.
constexpr uint64_t kServiceGap = 16384 + 2000;


class CdromCdda : public Drive {
protected:
    void SetUp() override { boot(write_cdda_disc(dir).c_str()); }
    disc_test::ScratchDir dir;
};

TEST_F(CdromCdda, PlayStreamsTheTrackAtSingleSpeed) {
    EXPECT_EQ(ask(0x13).bytes, B({0x02, 0x01, 0x03}));
    EXPECT_EQ(ask(0x14, {0x02}).bytes, B({0x02, 0x00, 0x03})) << "track 2 starts at 00:03:50";
    const Answer play = ask(0x03, {0x02});
    EXPECT_EQ(play.bytes, B({0x82}));
    run(play.issued + 451584 - 1 - now());
    EXPECT_EQ(spu_cd_audio_available(), 0u);
    run(451584 * 2 + kServiceGap + 1);
    EXPECT_EQ(spu_cd_audio_available(), 3u * 588);
    for (uint32_t lba : {125u, 126u, 127u}) EXPECT_EQ(pop(588), sector_frames(lba)) << lba;
    const Answer loc = ask(0x11);
    EXPECT_EQ(loc.bytes, B({0x02, 0x01, 0x00, 0x00, 0x03, 0x00, 0x03, 0x53})) << "GetlocP: track 2, 3 sectors in";
}

// The Play command's history record holds its scheduling: track 2 from LBA 125, one 1x sector
// time after the command.
TEST_F(CdromCdda, PlayKeepsItsSchedulingInTheCommandHistory) {
    cdrom_debug_clear_command_history();
    ask(0x03, {0x02});
    const CdromCommandRecord* ring = nullptr;
    const uint64_t total = cdrom_debug_get_command_history(&ring);
    ASSERT_GE(total, 1u);
    const CdromCommandRecord& r = ring[0];
    ASSERT_EQ(r.cmd, 0x03);
    EXPECT_EQ(r.play.valid, 1u);
    EXPECT_EQ(r.play.started, 1u);
    EXPECT_EQ(r.play.track, 2u);
    EXPECT_EQ(r.play.start_lba, 125);
    EXPECT_EQ(r.play.head_lba, 125);
    EXPECT_EQ(r.play.issue_cycle, r.cycle);
    EXPECT_EQ(r.play.due_cycle, r.cycle + 451584);
    EXPECT_EQ(r.play.total_delay, 451584u);
    EXPECT_EQ(r.play.was_playing, 0u);
    ask(0x09);
    ring = nullptr;
    const uint64_t after = cdrom_debug_get_command_history(&ring);
    for (uint64_t i = 1; i < after; ++i) EXPECT_EQ(ring[i].play.valid, 0u) << "command " << int(ring[i].cmd);
}

TEST_F(CdromCdda, ReportsEveryTenFramesAlternateRelativeAndAbsoluteTimes) {
    ask(0x0E, {0x04});
    ask(0x03, {0x02});
    // LBA 125 is absolute frame 50 (odd tens: relative), LBA 135 frame 60 (even tens: absolute).
    const Raise first = wait_raise();
    EXPECT_EQ(first.kind, 1);
    EXPECT_EQ(response(), B({0x82, 0x02, 0x01, 0x00, 0x80, 0x00, 0x8B, 0x21}));  // peak 125 * 64 + 587
    ack();
    const Raise second = wait_raise();
    EXPECT_NEAR(double(second.cycle - first.cycle), 10.0 * 451584, double(kServiceGap));
    EXPECT_EQ(response(), B({0x82, 0x02, 0x01, 0x00, 0x03, 0x60, 0x0B, 0x24}));  // peak 135 * 64 + 587
    ack();
}

TEST_F(CdromCdda, PlayFromTheSetlocTargetInsideAPregapReportsIndexZero) {
    ask(0x0E, {0x04});
    ask(0x02, {0x00, 0x03, 0x35});  // LBA 110, in track 2's pregap
    EXPECT_EQ(ask(0x03).bytes, B({0x82}));
    const Raise r = wait_raise();  // LBA 115: absolute frame 40
    EXPECT_EQ(r.kind, 1);
    const B report = response();
    ASSERT_EQ(report.size(), 8u);
    EXPECT_EQ(report[1], 0x02);
    EXPECT_EQ(report[2], 0x00) << "before the track's index 1";
    EXPECT_EQ(B(report.begin() + 3, report.begin() + 6), B({0x00, 0x03, 0x40}));
    ack();
    EXPECT_EQ(pop(588), sector_frames(110));
}

TEST_F(CdromCdda, EndOfTrackStopsWithAutoPauseAndOtherwiseRunsIntoTheNextTrack) {
    for (uint8_t mode : {uint8_t(0x02), uint8_t(0x00)}) {
        SCOPED_TRACE(mode);
        boot(write_cdda_disc(dir).c_str());
        ask(0x0E, {mode});
        const Answer play = ask(0x03, {0x02});
        const Raise end = wait_raise(uint64_t(80) * 451584);
        EXPECT_EQ(end.kind, 4);
        const uint32_t sectors = mode != 0 ? 25 : 75;  // 125..149, or on through track 3 to the disc's end
        EXPECT_EQ(spu_cd_audio_available(), sectors * 588);
        const uint64_t due = play.issued + uint64_t(sectors) * 451584 + kIrqDelay;
        EXPECT_GE(end.cycle, due);
        EXPECT_LE(end.cycle, due + kServiceGap);
        EXPECT_EQ(response(), B({0x02}));
        ack();
        pop(588 * 24);
        EXPECT_EQ(pop(588), sector_frames(149));
        if (mode == 0) { EXPECT_EQ(pop(588), sector_frames(150)) << "track 3 from its pregap"; }
    }
}

TEST_F(CdromCdda, DataTrackAndMissingTrackAreRefused) {
    EXPECT_EQ(ask(0x03, {0x01}).bytes, B({0x03, 0x10}));
    EXPECT_EQ(ask(0x03, {0x04}).bytes, B({0x03, 0x10}));
    ask(0x02, {0x00, 0x02, 0x10});  // inside the data track: no audio, status only
    const Answer a = ask(0x03);
    EXPECT_EQ(a.kind, 3);
    EXPECT_EQ(a.bytes, B({0x82}));
    run(451584 * 2);
    EXPECT_EQ(spu_cd_audio_available(), 0u);
}

TEST_F(CdromCdda, MuteAndTheVolumeMatrixShapeTheSamples) {
    // Left-to-right and right-to-left at full, the straight paths off: the channels swap.
    index(2);
    cdrom_write(kPort2, 0x00);
    cdrom_write(kPort3, 0x80);
    index(3);
    cdrom_write(kPort2, 0x80);
    cdrom_write(kPort1, 0x00);
    cdrom_write(kPort3, 0x20);
    const Answer play = ask(0x03, {0x02});
    run(play.issued + 451584 + kServiceGap - now());
    Frames swapped = sector_frames(125);
    for (size_t i = 0; i < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    EXPECT_EQ(pop(588), swapped);
    ask(0x0B);
    run(451584 + kServiceGap);
    EXPECT_EQ(pop(588), Frames(2 * 588, 0));
}

TEST_F(CdromCdda, PlayWithoutATrackAfterPauseResumesWhereTheHeadPaused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> setloc;
        std::vector<uint8_t> play;
        uint32_t start;
    };
    const Case cases[] = {
        {"Play of track 2", {}, {0x02}, 125},
        {"Play from a Setloc in track 2's pregap", {0x00, 0x03, 0x35}, {}, 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot(write_cdda_disc(dir).c_str());
        if (!c.setloc.empty()) ask(0x02, {c.setloc[0], c.setloc[1], c.setloc[2]});
        index(0);
        for (uint8_t b : c.play) cdrom_write(kPort2, b);
        const uint64_t issued = now();
        cdrom_write(kPort1, 0x03);
        wait_raise();
        EXPECT_EQ(response(), B({0x82}));
        ack();
        run(issued + 3 * 451584 + kServiceGap - now());
        const uint32_t played = spu_cd_audio_available() / 588;
        ASSERT_GE(played, 3u);
        for (uint32_t k = 0; k < played; ++k) EXPECT_EQ(pop(588), sector_frames(c.start + k));

        ask(0x09);
        EXPECT_EQ(wait_raise().kind, 2);
        response();
        ack();
        const Answer resume = ask(0x03);
        EXPECT_EQ(resume.bytes, B({0x82}));
        run(resume.issued + 451584 + kServiceGap - now());
        ASSERT_GE(spu_cd_audio_available(), 588u) << "playing again";
        EXPECT_EQ(pop(588), sector_frames(c.start + played)) << "the sector after the last one played";
    }
}

void reinsert(const std::string&) { debug_force_cd_reinsert(); }
void select_disc(const std::string& path) {
    const char* paths[1] = {path.c_str()};
    cdrom_disc_roster_set(paths, 1, 1);
    cdrom_disc_select(1);
}
void replace_disc(const std::string& path) { cdrom_replace_disc(path.c_str()); }
void tray_open(const std::string&) {
    cdrom_route_tray_open();
    cdrom_route_tray_close();
}

TEST_F(CdromCdda, OpeningTheLidStopsPlayback) {
    struct Case {
        const char* name;
        void (*open_lid)(const std::string& path);
    };
    const Case cases[] = {{"reinsert", reinsert}, {"disc select", select_disc}, {"replace disc", replace_disc},
                          {"replayed tray open and close", tray_open}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write_cdda_disc(dir);
        boot(path.c_str());
        const Answer play = ask(0x03, {0x02});
        run(play.issued + 2 * 451584 + kServiceGap - now());
        ASSERT_GT(spu_cd_audio_available(), 0u);
        c.open_lid(path);
        const Raise lid = wait_raise();
        EXPECT_EQ(lid.kind, 5);
        EXPECT_EQ(response(), B({0x11, 0x08}));
        ack();
        run(67737600 + 4 * 451584);  // the lid closes two seconds after it opened
        EXPECT_EQ(spu_cd_audio_available(), 0u) << "nothing plays on, from either disc";
        const Answer stat = ask(0x01);
        ASSERT_EQ(stat.bytes.size(), 1u);
        EXPECT_EQ(stat.bytes[0] & 0x80, 0) << "not playing";
        EXPECT_EQ(flags(), 0) << "no end-of-track interrupt follows";
    }
}

}  // namespace

namespace {

TEST(CdromCdAudioRing, OverflowDropsTheOldestFrames) {
    spu_cd_audio_reset();
    std::vector<int16_t> frames(2 * (SPU_CD_AUDIO_RING_FRAMES + 10));
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        frames[2 * i] = int16_t(i);
        frames[2 * i + 1] = int16_t(~i);
    }
    spu_cd_audio_push(frames.data(), uint32_t(frames.size() / 2));
    EXPECT_EQ(spu_cd_audio_available(), uint32_t(SPU_CD_AUDIO_RING_FRAMES));
    EXPECT_EQ(spu_cd_audio_dropped(), 10u);
    EXPECT_EQ(spu_cd_audio_pushed(), uint64_t(SPU_CD_AUDIO_RING_FRAMES)) << "the skipped head is not stored";
    int16_t first[2];
    ASSERT_EQ(spu_cd_audio_pop(first, 1), 1u);
    EXPECT_EQ(first[0], 10);
    EXPECT_EQ(first[1], int16_t(~10));
    spu_cd_audio_reset();
    EXPECT_EQ(spu_cd_audio_available(), 0u);
    EXPECT_EQ(spu_cd_audio_pop(first, 1), 0u);
}

}  // namespace

}  // namespace cdrom_cdda_test
