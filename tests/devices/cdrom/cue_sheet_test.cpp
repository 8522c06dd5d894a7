// Cue sheets: FILE forms, track types, indexes and gaps, tolerance, and name resolution.
#include <gtest/gtest.h>

#include <filesystem>

#include "devices/cdrom/cue_sheet.h"
#include "devices/cdrom/iso_reader.h"
#include "devices/disc_fixtures.h"

namespace cue_sheet_test {

using namespace PSXZorvV4;
using disc_test::ScratchDir;
using disc_test::write_file;

namespace {

CueSheet parse_text(const ScratchDir& dir, const std::string& text) {
    write_file(dir.file("t.cue"), text);
    return parse_cue_sheet(dir.file("t.cue"));
}

TEST(CueSheet, QuotedNameWithSpacesAndParentheses) {
    ScratchDir dir;
    write_file(dir.file("My Game (Track 1).bin"), std::string(2352, '\0'));
    CueSheet sheet = parse_text(dir, "FILE \"My Game (Track 1).bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
    ASSERT_TRUE(sheet.readable);
    ASSERT_EQ(sheet.files.size(), 1u);
    EXPECT_EQ(sheet.files[0].name, "My Game (Track 1).bin");
    EXPECT_TRUE(sheet.files[0].binary);
    EXPECT_TRUE(sheet.files[0].exists);
    ASSERT_EQ(sheet.tracks.size(), 1u);
    EXPECT_EQ(sheet.tracks[0].number, 1);
    EXPECT_EQ(sheet.tracks[0].sector_size, 2352);
    EXPECT_EQ(sheet.tracks[0].file_index, 0u);
    EXPECT_FALSE(sheet.tracks[0].audio);
    EXPECT_TRUE(sheet.usable());
}

TEST(CueSheet, LowerCaseKeywordsAndCrLf) {
    ScratchDir dir;
    write_file(dir.file("a.bin"), "x");
    CueSheet sheet = parse_text(dir, "file a.bin binary\r\n track 1 audio\r\n  index 01 00:00:05\r\n");
    ASSERT_EQ(sheet.files.size(), 1u);
    EXPECT_EQ(sheet.files[0].name, "a.bin");
    EXPECT_TRUE(sheet.files[0].binary);
    ASSERT_EQ(sheet.tracks.size(), 1u);
    EXPECT_TRUE(sheet.tracks[0].audio);
    EXPECT_EQ(sheet.tracks[0].sector_size, 2352);
    EXPECT_EQ(sheet.tracks[0].index1, 5);
}

TEST(CueSheet, TrackTypesGiveSectorSizes) {
    struct Case {
        const char* type;
        int32_t size;
        bool audio;
    };
    const Case cases[] = {
        {"MODE1/2048", 2048, false}, {"MODE1/2352", 2352, false}, {"MODE2/2336", 2336, false},
        {"MODE2/2352", 2352, false}, {"MODE2/1234", 0, false},    {"CDG", 0, false},
        {"AUDIO", 2352, true},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        CueSheet sheet = parse_text(dir, std::string("FILE a.bin BINARY\nTRACK 01 ") + c.type + "\nINDEX 01 00:00:00\n");
        ASSERT_EQ(sheet.tracks.size(), 1u) << c.type;
        EXPECT_EQ(sheet.tracks[0].sector_size, c.size) << c.type;
        EXPECT_EQ(sheet.tracks[0].audio, c.audio) << c.type;
    }
}

TEST(CueSheet, IndexesPregapAndPostgap) {
    ScratchDir dir;
    CueSheet sheet = parse_text(dir,
                                "FILE a.bin BINARY\n"
                                "TRACK 01 MODE2/2352\n"
                                "INDEX 01 00:00:00\n"
                                "POSTGAP 00:02:00\n"
                                "TRACK 02 AUDIO\n"
                                "INDEX 00 03:00:00\n"
                                "INDEX 01 03:02:00\n"
                                "PREGAP 00:01:00\n"
                                "TRACK 03 AUDIO\n"
                                "PREGAP 00:02:00\n"
                                "INDEX 01 04:00:00\n");
    ASSERT_EQ(sheet.tracks.size(), 3u);
    EXPECT_EQ(sheet.tracks[0].postgap, 150);
    EXPECT_EQ(sheet.tracks[1].index0, 13500);
    EXPECT_EQ(sheet.tracks[1].index1, 13650);
    EXPECT_TRUE(sheet.tracks[1].has_index0);
    EXPECT_EQ(sheet.tracks[1].pregap, 0) << "a PREGAP after INDEX 01 is ignored";
    EXPECT_EQ(sheet.tracks[2].pregap, 150);
    EXPECT_FALSE(sheet.tracks[2].has_index0);
    EXPECT_EQ(sheet.tracks[2].index0, 0);
}

TEST(CueSheet, IndexBeforeAnyFileIsIgnored) {
    ScratchDir dir;
    CueSheet sheet = parse_text(dir, "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\nFILE a.bin BINARY\n");
    EXPECT_TRUE(sheet.tracks.empty());
    EXPECT_EQ(sheet.files.size(), 1u);
}

TEST(CueSheet, TitleOrRemMentioningFileIsIgnored) {
    ScratchDir dir;
    CueSheet sheet = parse_text(dir,
                                "FILE a.bin BINARY\nTRACK 01 MODE2/2352\n  TITLE \"file of doom\"\n  REM FILE b.bin\n"
                                "INDEX 01 00:00:00\n");
    EXPECT_EQ(sheet.files.size(), 1u);
    ASSERT_EQ(sheet.tracks.size(), 1u);
    EXPECT_EQ(sheet.tracks[0].number, 1);
}

TEST(CueSheet, FileLineResetsTheTrackInProgress) {
    ScratchDir dir;
    CueSheet sheet = parse_text(dir, "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nFILE b.bin BINARY\nINDEX 01 00:00:00\n");
    EXPECT_EQ(sheet.files.size(), 2u);
    EXPECT_TRUE(sheet.tracks.empty());
}

TEST(CueSheet, MalformedFileLinesAreSkippedButCounted) {
    ScratchDir dir;
    CueSheet sheet = parse_text(dir, "FILE \"open.bin BINARY\nFILE \"\" BINARY\nFILE\nFILE a.bin\n");
    ASSERT_EQ(sheet.files.size(), 1u);
    EXPECT_EQ(sheet.files[0].name, "a.bin");
    EXPECT_FALSE(sheet.files[0].binary) << "a FILE without a type is not BINARY";
}

TEST(CueSheet, WaveFileMakesTheSheetUnusable) {
    ScratchDir dir;
    write_file(dir.file("a.bin"), "x");
    write_file(dir.file("b.wav"), "x");
    CueSheet sheet = parse_text(dir, "FILE a.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\nFILE b.wav WAVE\n"
                                     "TRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    EXPECT_FALSE(sheet.files[1].binary);
    EXPECT_TRUE(sheet.has_non_binary_file());
    EXPECT_FALSE(sheet.usable());
}

TEST(CueSheet, MissingFileMakesTheSheetUnusable) {
    ScratchDir dir;
    CueSheet sheet = parse_text(dir, "FILE gone.bin BINARY\n");
    EXPECT_FALSE(sheet.files[0].exists);
    EXPECT_FALSE(sheet.usable());
}

TEST(CueSheet, UnreadableSheet) {
    ScratchDir dir;
    CueSheet sheet = parse_cue_sheet(dir.file("nothing.cue"));
    EXPECT_FALSE(sheet.readable);
    EXPECT_FALSE(sheet.usable());
    EXPECT_TRUE(sheet.files.empty());
}

// A cue sheet is kilobytes: one past 1 MiB is refused with its reason before it is read, by the
// parser and by the disc reader; exactly 1 MiB is still read.
TEST(CueSheet, ASheetPastOneMebibyteIsRefusedUnread) {
    ScratchDir dir;
    write_file(dir.file("game.bin"), std::string(2352, '\0'));
    for (const uint64_t size : {kCueSheetMaxBytes, kCueSheetMaxBytes + 1}) {
        write_file(dir.file("t.cue"), "FILE \"game.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        std::filesystem::resize_file(dir.file("t.cue"), size);
        const CueSheet sheet = parse_cue_sheet(dir.file("t.cue"));
        const bool refused = size > kCueSheetMaxBytes;
        EXPECT_EQ(sheet.readable, !refused) << size;
        EXPECT_EQ(sheet.unreadable_reason, refused ? "it is larger than 1 MiB" : "") << size;
        EXPECT_EQ(sheet.files.size(), refused ? 0u : 1u) << size;
    }
    PS1::ISOReader reader;
    EXPECT_FALSE(reader.Open(dir.file("t.cue")));
    EXPECT_EQ(reader.OpenError(), "The cue sheet cannot be read: it is larger than 1 MiB.");
}

TEST(CueSheet, DataFileIndexSkipsAudioTracks) {
    ScratchDir dir;
    CueSheet sheet = parse_text(dir, "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\n"
                                     "TRACK 02 MODE2/2352\nINDEX 01 00:00:00\n");
    EXPECT_EQ(sheet.data_file_index(), 1u);
    CueSheet audio_only = parse_text(dir, "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    EXPECT_EQ(audio_only.data_file_index(), 0u);
}

TEST(CueSheet, NameResolutionIgnoresCaseOfTheLastComponent) {
    ScratchDir dir;
    write_file(dir.file("DISC.bin"), "x");
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "disc.BIN"), dir.file("DISC.bin"));
}

TEST(CueSheet, NameResolutionTurnsBackslashesIntoSlashes) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.file("sub"));
    write_file(dir.file("sub/a.bin"), "x");
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "sub\\a.bin"), dir.file("sub/a.bin"));
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), dir.file("sub/a.bin")), dir.file("sub/a.bin")) << "absolute";
    EXPECT_EQ(resolve_cue_relative_file(dir.path(), "none.bin"), dir.file("none.bin"));
}

}  // namespace

}  // namespace cue_sheet_test
