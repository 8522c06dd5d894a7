// Derived discs: a real xdelta3 patch over a mastered image, decoder failures, wrong sizes and
// digests, a cache whose bytes went bad, and the cue-sheet source lookup.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "mods/runtime/disc/derived_disc.h"
#include "mods/runtime/mod_runtime.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/sha256.h"
#include "support/child_process.h"
#include "support/files.h"
#include "support/guest_disc.h"
#include "support/scratch_dir.h"

namespace derived_disc_test {

namespace fs = std::filesystem;
using namespace PSXZorvV4;

namespace {

std::string sha_of(const std::string& path) {
    uint8_t digest[32];
    if (psx_sha256_file(path.c_str(), digest) != 0) return {};
    char hex[65];
    psx_sha256_hex(digest, hex);
    return std::string(hex, 64);
}

std::string read_all(const std::string& path) { return testsupport::read_text(path); }

struct DerivedDisc : ::testing::Test {
    testsupport::ScratchDir dir{"derived_disc"};
    std::string cue, bin, patch;
    ModResolution plan;

    void SetUp() override {
        const testsupport::ChildResult which = testsupport::run_child({"sh", "-c", "command -v xdelta3"});
        if (which.status != 0) GTEST_SKIP() << "xdelta3 is not installed";
        std::string xdelta = which.out;
        while (!xdelta.empty() && xdelta.back() == '\n') xdelta.pop_back();
        setenv("PSXZORV_XDELTA3", xdelta.c_str(), 1);
        std::string error;
        ASSERT_TRUE(mod_runtime_initialize(dir.path() / "mods", "SLUS-00001", 0x80010000u, "", &error)) << error;
        derived_disc_clear_checked_for_tests();

        const fs::path tree = dir.path() / "tree";
        fs::create_directories(tree);
        testsupport::write_text(tree / "SYSTEM.CNF", "BOOT = cdrom:\\SLUS_000.01;1\r\n");
        testsupport::write_text(tree / "DATA.BIN", std::string(8192, 's'));
        const std::string iso = dir.file("stock.iso");
        ASSERT_TRUE(testsupport::master_iso(tree, iso));
        cue = dir.file("stock disc.cue");
        ASSERT_EQ(testsupport::run_child({PSXZORV_TOOLS_DIR "/discmaster", iso, cue}, true).status, 0);
        bin = raw_image_path(cue, error);
        ASSERT_FALSE(bin.empty()) << error;

        std::string derived = read_all(bin);
        derived.replace(derived.size() / 2, 5, "MODDED");
        derived += std::string(2352, 'd');
        const std::string modified = dir.file("modified.bin");
        testsupport::write_text(modified, derived);
        patch = dir.file("mod.vcdiff");
        ASSERT_EQ(testsupport::run_child({xdelta, "-e", "-f", "-s", bin, modified, patch}, true).status, 0);

        ModResolution::DerivedDisc disc;
        disc.patch = patch;
        disc.patch_sha256 = sha_of(patch);
        disc.output_size = derived.size();
        disc.output_sha256 = sha_of(modified);
        disc.package = "pkg";
        plan.ok = true;
        plan.fingerprint = std::string(64, 'c');
        plan.derived_discs = {disc};
    }
    void TearDown() override {
        unsetenv("PSXZORV_XDELTA3");
        runtime_mods().initialized = false;
    }

    std::string cached() const { return (dir.path() / "mods" / "cache" / (plan.fingerprint + ".bin")).string(); }

    std::string build(std::string* effective = nullptr) {
        std::string path, error;
        testing::internal::CaptureStdout();
        const bool ok = build_derived_disc(plan, cue, path, error);
        testing::internal::GetCapturedStdout();
        if (effective) *effective = path;
        return ok ? "ok" : error;
    }
};

TEST_F(DerivedDisc, BuildsChecksAndCachesTheImage) {
    std::string effective;
    ASSERT_EQ(build(&effective), "ok");
    EXPECT_EQ(effective, cached());
    EXPECT_EQ(sha_of(effective), plan.derived_discs[0].output_sha256);
    setenv("PSXZORV_XDELTA3", "/no/such/decoder", 1);
    EXPECT_EQ(build(&effective), "ok") << "a checked cache needs no decoder";
}

TEST_F(DerivedDisc, ACacheOfTheRightSizeButWrongBytesIsRebuilt) {
    fs::create_directories(fs::path(cached()).parent_path());
    testsupport::write_text(cached(), std::string(plan.derived_discs[0].output_size, 'z'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(build(), "ok");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("does not match its digest"), std::string::npos);
    EXPECT_EQ(sha_of(cached()), plan.derived_discs[0].output_sha256);
}

TEST_F(DerivedDisc, Failures) {
    const std::string failing = dir.file("fails.sh");
    testsupport::write_text(failing, "#!/bin/sh\necho partial > \"$7\"\nexit 1\n");
    fs::permissions(failing, fs::perms::owner_all);
    const struct {
        const char* label;
        std::function<void(ModResolution::DerivedDisc&)> change;
        std::string error;
    } rows[] = {
        {"decoder exits 1", [&](auto&) { setenv("PSXZORV_XDELTA3", failing.c_str(), 1); },
         "trusted xdelta3 decoder failed"},
        {"decoder missing", [&](auto&) { setenv("PSXZORV_XDELTA3", "/no/such/xdelta3", 1); },
         "this mod needs the trusted xdelta3 decoder, but it is missing: /no/such/xdelta3"},
        {"wrong size", [](auto& d) { d.output_size += 1; }, "pkg: derived disc has the wrong output size"},
        {"wrong digest", [](auto& d) { d.output_sha256 = std::string(64, '0'); }, "pkg: derived disc checksum failed"},
        {"patch digest", [](auto& d) { d.patch_sha256 = std::string(64, '0'); },
         "pkg: derived-disc patch checksum failed"},
    };
    const std::string xdelta = std::getenv("PSXZORV_XDELTA3");
    const ModResolution::DerivedDisc good = plan.derived_discs[0];
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        setenv("PSXZORV_XDELTA3", xdelta.c_str(), 1);
        plan.derived_discs[0] = good;
        row.change(plan.derived_discs[0]);
        EXPECT_EQ(build(), row.error);
        EXPECT_FALSE(fs::exists(cached()));
        for (const auto& entry : fs::directory_iterator(dir.path() / "mods" / "cache"))
            ADD_FAILURE() << "left behind: " << entry.path();
    }
}

// A delta that expands past the size it declares is stopped there: the real decoder, and a script
// that records how far its writes got (its shell's notice goes nowhere, since the size limit would
// also stop a write to an inherited log already past it).
TEST_F(DerivedDisc, DecoderStopsAtTheDeclaredSize) {
    const std::string reached = dir.file("reached");
    const std::string greedy = dir.file("greedy.sh");
    testsupport::write_text(greedy, "#!/bin/sh\nexec 2>/dev/null\nhead -c 1048576 /dev/zero > \"$7\"\nstat -c %s \"$7\" > \"" + reached +
                                        "\"\nexit 0\n");
    fs::permissions(greedy, fs::perms::owner_all);
    plan.derived_discs[0].output_size = 4096;
    EXPECT_EQ(build(), "pkg: derived disc has the wrong output size");
    EXPECT_TRUE(fs::is_empty(dir.path() / "mods" / "cache"));
    setenv("PSXZORV_XDELTA3", greedy.c_str(), 1);
    EXPECT_NE(build(), "ok");
    EXPECT_EQ(read_all(reached), "4096\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "mods" / "cache"));
}

// Debian's xdelta3 serves when neither PSXZORV_XDELTA3 nor a copy beside the program names one.
TEST_F(DerivedDisc, TheSystemDecoderServesWithoutACopyBesideTheProgram) {
    if (!fs::is_regular_file("/usr/bin/xdelta3")) GTEST_SKIP() << "no /usr/bin/xdelta3";
    unsetenv("PSXZORV_XDELTA3");
    EXPECT_EQ(build(), "ok");
    EXPECT_EQ(sha_of(cached()), plan.derived_discs[0].output_sha256);
}

// A copy beside the program that other users can write never runs: the system decoder serves.
TEST_F(DerivedDisc, ACopyBesideTheProgramOthersCanWriteIsPassedOver) {
    if (!fs::is_regular_file("/usr/bin/xdelta3")) GTEST_SKIP() << "no /usr/bin/xdelta3";
    unsetenv("PSXZORV_XDELTA3");
    const fs::path beside = dir.path() / "xdelta3";
    const fs::path ran = dir.path() / "planted-ran";
    ASSERT_TRUE(testsupport::write_text(beside, "#!/bin/sh\ntouch '" + ran.string() + "'\nexec /usr/bin/xdelta3 \"$@\"\n"));
    fs::permissions(beside, fs::perms(0777));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(build(), "ok");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("psxzorv: passing over " + beside.string() +
                                                            " found in the program folder: " + beside.string() +
                                                            " is writable by every user\n"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(ran));
    EXPECT_EQ(sha_of(cached()), plan.derived_discs[0].output_sha256);
}

// A delta that names the image it was made for refuses another image before decoding, and says
// which image it needs.
TEST_F(DerivedDisc, ADeltaForAnotherImageNamesTheImageItNeeds) {
    const std::string other = std::string(64, 'a');
    plan.derived_discs[0].disc_sha256 = other;
    EXPECT_EQ(build(), "pkg: derived disc needs the disc image with SHA-256 " + other + "; this image has " + sha_of(bin));
    EXPECT_TRUE(fs::is_empty(dir.path() / "mods" / "cache"));
    plan.derived_discs[0].disc_sha256 = sha_of(bin);
    EXPECT_EQ(build(), "ok");
}

TEST_F(DerivedDisc, NoDerivedDiscLeavesThePathEmpty) {
    plan.derived_discs.clear();
    std::string effective = "old";
    EXPECT_EQ(build(&effective), "ok");
    EXPECT_EQ(effective, "");
}

TEST(CueSource, FileLines) {
    testsupport::ScratchDir dir("cue_source");
    const struct {
        const char* text;
        std::string result;
    } rows[] = {
        {"  \tfile \"My Disc.bin\" BINARY\n", (dir.path() / "My Disc.bin").string()},
        {"REM x\nFILE track01.bin BINARY\nFILE second.bin BINARY\n", (dir.path() / "track01.bin").string()},
        {"FILE \"unterminated.bin BINARY\n", ""},
        {"FILE /abs/x/../image.bin BINARY\n", "/abs/image.bin"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const std::string cue = dir.file("disc.cue");
        testsupport::write_text(cue, row.text);
        std::string error;
        EXPECT_EQ(raw_image_path(cue, error), row.result);
        if (row.result.empty()) {
            EXPECT_EQ(error, "disc CUE has no source file: " + cue);
        }
    }
    std::string error;
    EXPECT_EQ(raw_image_path(dir.file("plain.bin"), error), dir.file("plain.bin"));
    EXPECT_EQ(raw_image_path(dir.file("missing.CUE"), error), "");
    EXPECT_EQ(error, "cannot open disc CUE: " + dir.file("missing.CUE"));
}

}  // namespace

}  // namespace derived_disc_test
