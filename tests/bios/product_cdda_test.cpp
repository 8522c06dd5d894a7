// A guest program plays CD audio on the product from a disc with two audio tracks and prints the
// drive's reports: the same positions under the default drive and under the reference CD-audio
// model, whose peaks name their channel.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "product_guest_run.h"
#include "support/clock_tape.h"

namespace product_cdda_test {

namespace {

using product_guest_run::guest_lines;
using testsupport::small_tape;

// The guest's data track padded to 350 sectors; track 2 audio, pregap 350, start 375 (00:07:00,
// odd seconds); track 3 audio, pregap 400, start 410; 450 sectors. Audio sector 350 + k holds
// left = k x 64 + i, right = -(k x 64) - i.
bool write_cdplay_disc(const TempFolder& folder, std::string* cue) {
    const std::string iso = (folder / "cdplay.iso").string(), bin = (folder / "cdplay.bin").string();
    if (!testsupport::master_guest_disc(folder.path(), iso, "cdplay", "CDPLAY.EXE") ||
        !testsupport::write_raw_track(iso, bin)) {
        return false;
    }
    std::string image = read_file(bin);
    if (image.size() > 350u * 2352) return false;
    image.resize(350u * 2352, '\0');
    for (int k = 0; k < 100; ++k) {
        std::string sector(2352, '\0');
        for (int i = 0; i < 588; ++i) {
            const uint16_t l = uint16_t(k * 64 + i), r = uint16_t(-(k * 64) - i);
            sector[4 * i] = char(l & 0xFF);
            sector[4 * i + 1] = char(l >> 8);
            sector[4 * i + 2] = char(r & 0xFF);
            sector[4 * i + 3] = char(r >> 8);
        }
        image += sector;
    }
    write_file(bin, image);
    *cue = (folder / "cdplay.cue").string();
    write_file(*cue,
               "FILE \"cdplay.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
               "  TRACK 02 AUDIO\n    INDEX 00 00:04:50\n    INDEX 01 00:05:00\n"
               "  TRACK 03 AUDIO\n    INDEX 00 00:05:25\n    INDEX 01 00:05:35\n");
    return true;
}

struct CdplayRun {
    RunResult r;
    bool done = false;
};

CdplayRun run_cdplay(bool model) {
    CdplayRun out;
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    std::string cue;
    EXPECT_TRUE(write_cdplay_disc(install, &cue));
    std::map<std::string, std::string> env;
    if (model) {
        const std::string tape = (install / "tape.bin").string();
        write_file(tape, small_tape(100000));
        env = {{"PSX_CD_TOC_SEEK_MODEL", "octoshock-2.2.2"},
               {"PSX_CD_EXPLICIT_SEEK_MODEL", "octoshock-2.2.2"},
               {"PSX_CD_READ_START_MODEL", "octoshock-2.2.2-pipeline"},
               {"PSX_CD_SOURCE_CLOCK_TAPE", tape},
               {"PSX_CD_CDDA_MODEL", "octoshock-2.3"}};
    }
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), {"--headless", "--disc", cue}, env);
    out.done = run.wait_for_error("tty: cdplay: done\n");
    run.send(SIGKILL);
    out.r = run.finish();
    return out;
}

struct Case {
    const char* name;
    bool model;
    std::vector<std::string> reports;
};

// Reports at LBAs 375 (absolute 00:07:00), 385 (relative 00:00:10) and 395 (absolute 00:07:20);
// auto-pause ends the track at 400 with INT4. The default drive's peak is the left channel's; the
// model's is the right channel's while the absolute seconds are odd, with bit 15 set.
TEST(ProductCdda, AGuestProgramPlaysATrackWithReports) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    const Case cases[] = {
        {"default drive", false,
         {" 82 02 01 00 07 00 8b 08", " 82 02 01 00 80 10 0b 0b", " 82 02 01 00 07 20 8b 0d"}},
        {"reference CD audio", true,
         {" 82 02 01 00 07 00 8b 88", " 82 02 01 00 80 10 0b 8b", " 82 02 01 00 07 20 8b 8d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CdplayRun run = run_cdplay(c.model);
        ASSERT_TRUE(run.done) << run.r.out << run.r.err;
        EXPECT_EQ(run.r.err.find("[CDROM]"), std::string::npos) << run.r.err;
        EXPECT_EQ(guest_lines(run.r.err, "cdplay", "report"), c.reports) << run.r.err;
        EXPECT_EQ(guest_lines(run.r.err, "cdplay", "end "), std::vector<std::string>{"02"}) << run.r.err;
    }
}

}  // namespace

}  // namespace product_cdda_test
