// discmaster: raw sectors with EDC/ECC, cue sheets with an audio track, and refusals of bad input.
#include <gtest/gtest.h>

#include "tool_runner.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "devices/cdrom/sector_ecc.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace discmaster_test {

namespace {

namespace fs = std::filesystem;

class Discmaster : public ::testing::Test {
protected:
    void SetUp() override {
        iso_.resize(5 * 2048);
        for (size_t i = 0; i < iso_.size(); ++i) iso_[i] = static_cast<uint8_t>(i * 7 + i / 2048);
        write("in.iso", iso_);
    }

    // Runs discmaster with `args`; returns its exit status, stderr in `err`.
    int run(const std::vector<std::string>& args, std::string& err) const { return run_tool("discmaster", args, err); }
    static std::string slurp(const fs::path& p) { return testsupport::read_text(p); }
    std::string path(const char* name) const { return scratch_.file(name); }
    void write(const char* name, const std::vector<uint8_t>& bytes) const { testsupport::write_bytes(dir_ / name, bytes); }

    testsupport::ScratchDir scratch_{"discmaster"};
    const fs::path& dir_ = scratch_.path();
    std::vector<uint8_t> iso_;
};

TEST_F(Discmaster, ModeTwoFormOneSectorsWithEdcAndEcc) {
    std::string err;
    ASSERT_EQ(run({path("in.iso"), path("d.cue")}, err), 0) << err;
    EXPECT_EQ(slurp(dir_ / "d.cue"), "FILE \"d.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    std::string bin = slurp(dir_ / "d.bin");
    ASSERT_EQ(bin.size(), 5u * 2352);
    const uint8_t subheader[4] = {0, 0, 8, 0};
    for (uint32_t lba = 0; lba < 5; ++lba) {
        const uint8_t* sector = reinterpret_cast<const uint8_t*>(bin.data()) + lba * 2352;
        EXPECT_EQ(0, std::memcmp(sector, cd_sector_sync, 12));
        EXPECT_EQ(sector[12], 0x00);
        EXPECT_EQ(sector[13], 0x02);
        EXPECT_EQ(sector[14], lba);
        EXPECT_EQ(sector[15], 2);
        EXPECT_EQ(sector[18], 0x08);
        EXPECT_EQ(sector[22], 0x08);
        EXPECT_EQ(0, std::memcmp(sector + 24, &iso_[lba * 2048], 2048));
        uint32_t edc = cd_sector_edc(sector + 16, 2056);
        EXPECT_EQ(0, std::memcmp(sector + 2072, &edc, 4)) << "EDC is stored little-endian";
        uint8_t expected[2352];
        cd_sector_encode_mode2_form1(expected, &iso_[lba * 2048], lba, subheader);
        EXPECT_EQ(0, std::memcmp(sector, expected, 2352)) << "P and Q parity";
    }
}

TEST_F(Discmaster, ModeOneSectors) {
    std::string err;
    ASSERT_EQ(run({"--mode1", path("in.iso"), path("d.cue")}, err), 0) << err;
    EXPECT_EQ(slurp(dir_ / "d.cue"), "FILE \"d.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    std::string bin = slurp(dir_ / "d.bin");
    ASSERT_EQ(bin.size(), 5u * 2352);
    uint8_t expected[2352];
    cd_sector_encode_mode1(expected, &iso_[3 * 2048], 3);
    EXPECT_EQ(0, std::memcmp(bin.data() + 3 * 2352, expected, 2352));
}

TEST_F(Discmaster, AudioTrackWithItsPregapInTheSameFile) {
    std::string err;
    ASSERT_EQ(run({"--audio-sectors", "100", "--audio-pregap", "75", path("in.iso"), path("d.cue")}, err), 0) << err;
    EXPECT_EQ(slurp(dir_ / "d.cue"), "FILE \"d.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                     "  TRACK 02 AUDIO\n    INDEX 00 00:00:05\n    INDEX 01 00:01:05\n");
    std::string bin = slurp(dir_ / "d.bin");
    ASSERT_EQ(bin.size(), (5u + 75 + 100) * 2352);
    EXPECT_EQ(bin.substr(5 * 2352, 75 * 2352), std::string(75 * 2352, '\0')) << "the pregap is silence";
    EXPECT_NE(bin.substr(80 * 2352, 2352), bin.substr(81 * 2352, 2352)) << "audio sectors differ";
}

TEST_F(Discmaster, AudioTrackInItsOwnFile) {
    std::string err;
    ASSERT_EQ(run({"--audio-sectors", "10", "--audio-file", path("in.iso"), path("d.cue")}, err), 0) << err;
    EXPECT_EQ(slurp(dir_ / "d.cue"), "FILE \"d (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                     "FILE \"d (Track 2).bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n"
                                     "    INDEX 01 00:02:00\n");
    EXPECT_EQ(fs::file_size(dir_ / "d (Track 1).bin"), 5u * 2352);
    EXPECT_EQ(fs::file_size(dir_ / "d (Track 2).bin"), 160u * 2352);
}

TEST_F(Discmaster, BadInputGetsOneLineAndStatusOne) {
    write("odd.iso", std::vector<uint8_t>(3000, 1));
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{path("odd.iso"), path("d.cue")}, "is not a whole number of 2048-byte sectors"},
        {{path("none.iso"), path("d.cue")}, "discmaster: cannot read "},
        {{"--audio-sectors", "x", path("in.iso"), path("d.cue")}, "discmaster: bad sector count: x"},
        {{"--speed", "2", path("in.iso"), path("d.cue")}, "discmaster: unknown option --speed"},
        {{path("in.iso")}, "discmaster: usage: "},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(run(c.args, err), 1) << joined(c.args);
        EXPECT_NE(err.find(c.error), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(fs::exists(dir_ / "d.cue"));
    }
}

}  // namespace

}  // namespace discmaster_test
