// Disc path resolution: cue sheets that own bin files, fallbacks from broken cue sheets, notices.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "devices/cdrom/disc_path.h"
#include "devices/disc_fixtures.h"

namespace disc_path_test {

using namespace PSXZorvV4;
using disc_test::ScratchDir;
using disc_test::write_file;

namespace {

const char* three_tracks =
    "FILE \"game.bin\" BINARY\n"
    "TRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
    "TRACK 02 AUDIO\nINDEX 00 01:00:00\nINDEX 01 01:02:00\n"
    "TRACK 03 AUDIO\nINDEX 01 02:00:00\n";

const char* const kFallbackNotice =
    "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to \"%s\". "
    "CD audio tracks described by the cue will not be available.";

std::string fallback_notice(const char* to) {
    char text[512];
    std::snprintf(text, sizeof text, kFallbackNotice, to);
    return text;
}

struct ResolveCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // name, contents
    const char* input;
    const char* mount;
    const char* data;
    bool via_cue;
    bool redirected;
    bool fallback;
    std::string notice;
};

TEST(DiscPath, ResolutionTable) {
    const std::string several_tracks =
        "Mounting \"game.cue\" instead of \"game.bin\" so the disc's 3 tracks (including CD audio) are available.";
    const ResolveCase cases[] = {
        {"a bin redirects to its sibling cue, with a notice for several tracks",
         {{"game.bin", "x"}, {"game.cue", three_tracks}}, "game.bin", "game.cue", "game.bin", true, true, false,
         several_tracks},
        {"a single-track cue redirects without a notice",
         {{"game.bin", "x"}, {"game.cue", "FILE game.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"}},
         "game.bin", "game.cue", "game.bin", true, true, false, ""},
        {"a cue of another name is found by the folder scan",
         {{"game.bin", "x"}, {"other.txt", "FILE game.bin BINARY\n"}, {"Other Name.CUE", three_tracks}}, "game.bin",
         "Other Name.CUE", "game.bin", true, true, false,
         "Mounting \"Other Name.CUE\" instead of \"game.bin\" so the disc's 3 tracks (including CD audio) are "
         "available."},
        {"a bin that no cue lists is mounted as it is",
         {{"game.bin", "x"},
          {"game.cue", "FILE other.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"},
          {"other.bin", "x"}},
         "game.bin", "game.bin", "game.bin", false, false, false, ""},
        {"a usable cue mounts itself with its data file",
         {{"a.bin", "x"},
          {"b.bin", "x"},
          {"game.cue", "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                       "FILE b.bin BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n"}},
         "game.cue", "game.cue", "b.bin", true, false, false, ""},
        {"a cue whose file is missing falls back to the bin of its stem",
         {{"game.cue", "FILE \"gone.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"}, {"game.bin", "x"}},
         "game.cue", "game.bin", "game.bin", false, false, true, fallback_notice("game.bin")},
        {"the fallback prefers an existing binary file of the sheet",
         {{"game.cue", "FILE present.bin BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
                       "FILE gone.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"},
          {"present.bin", "x"},
          {"game.bin", "x"}},
         "game.cue", "present.bin", "present.bin", false, false, true, fallback_notice("present.bin")},
        {"the fallback's folder scan matches the stem exactly (GAME.img is another stem)",
         {{"game.cue", "FILE gone.bin BINARY\n"}, {"GAME.img", "x"}, {"game.CAR", "x"}}, "game.cue", "game.CAR",
         "game.CAR", false, false, true, fallback_notice("game.CAR")},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        for (const auto& [name, contents] : c.files) write_file(dir.file(name), contents);
        const DiscPathResolution r = resolve_disc_path(dir.file(c.input));
        EXPECT_EQ(r.mount_path, dir.file(c.mount));
        EXPECT_EQ(r.data_path, dir.file(c.data));
        EXPECT_EQ(r.via_cue, c.via_cue);
        EXPECT_EQ(r.redirected_to_cue, c.redirected);
        EXPECT_EQ(r.cue_fallback, c.fallback);
        EXPECT_EQ(r.notice, c.notice);
    }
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

}  // namespace disc_path_test
