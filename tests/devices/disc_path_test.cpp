// Disc path resolution: cue sheets that own bin files, fallbacks from broken cue sheets, notices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "devices/cdrom/disc_path.h"
#include "devices/disc_fixtures.h"

using namespace PSXZorvV4;
using disc_test::ScratchDir;
using disc_test::write_file;

namespace {

const char* three_tracks =
    "FILE \"game.bin\" BINARY\n"
    "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
    "TRACK 02 AUDIO\nINDEX 00 01:00:00\nINDEX 01 01:02:00\n"
    "TRACK 03 AUDIO\nINDEX 01 02:00:00\n";

TEST(DiscPath, BinRedirectsToItsSiblingCueWithANoticeForSeveralTracks) {
    ScratchDir dir;
    write_file(dir.file("game.bin"), "x");
    write_file(dir.file("game.cue"), three_tracks);
    DiscPathResolution r = resolve_disc_path(dir.file("game.bin"));
    EXPECT_EQ(r.mount_path, dir.file("game.cue"));
    EXPECT_EQ(r.data_path, dir.file("game.bin"));
    EXPECT_TRUE(r.via_cue);
    EXPECT_TRUE(r.redirected_to_cue);
    EXPECT_FALSE(r.cue_fallback);
    EXPECT_EQ(r.notice,
              "Mounting \"game.cue\" instead of \"game.bin\" so the disc's 3 tracks (including CD audio) are "
              "available.");
}

TEST(DiscPath, SingleTrackCueRedirectsWithoutNotice) {
    ScratchDir dir;
    write_file(dir.file("game.bin"), "x");
    write_file(dir.file("game.cue"), "FILE game.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    DiscPathResolution r = resolve_disc_path(dir.file("game.bin"));
    EXPECT_EQ(r.mount_path, dir.file("game.cue"));
    EXPECT_TRUE(r.redirected_to_cue);
    EXPECT_TRUE(r.notice.empty());
}

TEST(DiscPath, CueOfAnotherNameIsFoundByTheFolderScan) {
    ScratchDir dir;
    write_file(dir.file("game.bin"), "x");
    write_file(dir.file("other.txt"), "FILE game.bin BINARY\n");
    write_file(dir.file("Other Name.CUE"), three_tracks);
    DiscPathResolution r = resolve_disc_path(dir.file("game.bin"));
    EXPECT_EQ(r.mount_path, dir.file("Other Name.CUE"));
    EXPECT_TRUE(r.via_cue);
}

TEST(DiscPath, BinThatNoCueListsIsMountedAsItIs) {
    ScratchDir dir;
    write_file(dir.file("game.bin"), "x");
    write_file(dir.file("game.cue"), "FILE other.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    write_file(dir.file("other.bin"), "x");
    DiscPathResolution r = resolve_disc_path(dir.file("game.bin"));
    EXPECT_EQ(r.mount_path, dir.file("game.bin"));
    EXPECT_FALSE(r.via_cue);
    EXPECT_FALSE(r.redirected_to_cue);
    EXPECT_TRUE(r.notice.empty());
}

TEST(DiscPath, UsableCueMountsItselfWithTheDataFile) {
    ScratchDir dir;
    write_file(dir.file("a.bin"), "x");
    write_file(dir.file("b.bin"), "x");
    write_file(dir.file("game.cue"), "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                     "FILE b.bin BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n");
    DiscPathResolution r = resolve_disc_path(dir.file("game.cue"));
    EXPECT_EQ(r.mount_path, dir.file("game.cue"));
    EXPECT_EQ(r.data_path, dir.file("b.bin"));
    EXPECT_TRUE(r.via_cue);
    EXPECT_TRUE(r.notice.empty());
}

TEST(DiscPath, CueWithMissingFileFallsBackToStemBin) {
    ScratchDir dir;
    write_file(dir.file("game.cue"), "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
    write_file(dir.file("game.bin"), "x");
    DiscPathResolution r = resolve_disc_path(dir.file("game.cue"));
    EXPECT_EQ(r.mount_path, dir.file("game.bin"));
    EXPECT_EQ(r.data_path, dir.file("game.bin"));
    EXPECT_TRUE(r.cue_fallback);
    EXPECT_FALSE(r.via_cue);
    EXPECT_EQ(r.notice,
              "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"game.bin\". "
              "CD audio tracks described by the cue will not be available.");
}

TEST(DiscPath, FallbackPrefersAnExistingBinaryFileOfTheSheet) {
    ScratchDir dir;
    write_file(dir.file("game.cue"), "FILE present.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                                     "FILE gone.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n");
    write_file(dir.file("present.bin"), "x");
    write_file(dir.file("game.bin"), "x");
    DiscPathResolution r = resolve_disc_path(dir.file("game.cue"));
    EXPECT_EQ(r.mount_path, dir.file("present.bin"));
    EXPECT_TRUE(r.cue_fallback);
}

TEST(DiscPath, FallbackFolderScanMatchesTheStemExactly) {
    ScratchDir dir;
    write_file(dir.file("game.cue"), "FILE gone.bin BINARY\n");
    write_file(dir.file("GAME.img"), "x");  // another stem (case differs): not taken
    write_file(dir.file("game.CAR"), "x");
    DiscPathResolution r = resolve_disc_path(dir.file("game.cue"));
    EXPECT_EQ(r.mount_path, dir.file("game.CAR"));
}

TEST(DiscPath, UnusableCueNoticesWithoutFallback) {
    struct Case {
        const char* cue;
        const char* notice;
    };
    const Case cases[] = {
        {"FILE \"gone.bin\" BINARY\nFILE \"sub\\also gone.bin\" BINARY\n",
         "The cue sheet \"game.cue\" references files that are not next to it: \"gone.bin\", \"also gone.bin\"."},
        {"FILE \"music.wav\" WAVE\n",
         "The cue sheet \"game.cue\" references a non-BINARY track payload (WAVE/MP3), which has no fixed sector "
         "geometry and cannot be mounted."},
        {"REM nothing here\n", "The cue sheet \"game.cue\" names no FILE."},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir.file("game.cue"), c.cue);
        DiscPathResolution r = resolve_disc_path(dir.file("game.cue"));
        EXPECT_EQ(r.mount_path, dir.file("game.cue"));
        EXPECT_EQ(r.data_path, dir.file("game.cue"));
        EXPECT_FALSE(r.cue_fallback);
        EXPECT_EQ(r.notice, c.notice);
    }
}

TEST(DiscPath, UnreadableCueNotice) {
    ScratchDir dir;
    DiscPathResolution r = resolve_disc_path(dir.file("missing.cue"));
    EXPECT_EQ(r.notice, "The cue sheet \"missing.cue\" could not be read.");
}

TEST(DiscPath, ChdInAnyCaseAndOtherExtensionsAreReturnedAsTheyAre) {
    ScratchDir dir;
    write_file(dir.file("GAME.CHD"), "x");
    write_file(dir.file("GAME.cue"), "FILE GAME.CHD BINARY\n");
    for (const char* name : {"GAME.CHD", "game.exe", "noext"}) {
        DiscPathResolution r = resolve_disc_path(dir.file(name));
        EXPECT_EQ(r.mount_path, dir.file(name));
        EXPECT_FALSE(r.via_cue);
        EXPECT_TRUE(r.notice.empty());
    }
    EXPECT_TRUE(resolve_disc_path("").mount_path.empty());
}

TEST(DiscPath, RelativePathComesBackAbsolute) {
    ScratchDir dir;
    write_file(dir.file("game.bin"), "x");
    write_file(dir.file("game.cue"), three_tracks);
    DiscPathResolution r;
    {
        testsupport::ScopedChdir inside(dir.path());
        r = resolve_disc_path("game.bin");
    }
    EXPECT_EQ(r.input_path, dir.file("game.bin"));
    EXPECT_EQ(r.mount_path, dir.file("game.cue"));
    EXPECT_EQ(r.data_path, dir.file("game.bin"));
}

TEST(DiscPath, ExtensionComparison) {
    EXPECT_TRUE(path_has_extension_ci("/a/b.CuE", ".cue"));
    EXPECT_FALSE(path_has_extension_ci("/a/b.cue2", ".cue"));
    EXPECT_FALSE(path_has_extension_ci("/a.cue/b", ".cue"));
    EXPECT_TRUE(path_has_extension_ci(".cue", ".cue"));
    EXPECT_FALSE(path_has_extension_ci("/a/b", ".cue"));
}

}  // namespace
