// Atomic file write, the capture PNG writer and the confinement of capture paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/frame_loop/frame_loop.h"
#include "frontend/frame_loop/presenting/screenshot.h"
#include "frontend/frame_loop/telemetry/startup_receipt.h"
#include "gpu/backend.h"
#include "gpu/software/sw_backend.h"
#include "gpu/png_writer.h"
#include "runtime/atomic_write.h"
#include "runtime/crc32.h"

namespace frame_files_test {

namespace fs = std::filesystem;

namespace {

class FrameFiles : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(PSXZORV_TEST_TMP) / ("frame_files_" + std::to_string(::getpid()) + "_" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        frame_set_screenshot_folder(nullptr);
        frame_loop_reset();
        fs::remove_all(dir_);
    }
    std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    size_t entries() { return size_t(std::distance(fs::directory_iterator(dir_), fs::directory_iterator())); }
    fs::path dir_;
};

TEST_F(FrameFiles, AtomicWriteReplacesTheFileAndLeavesNoTemporary) {
    const fs::path target = dir_ / "ready.json";
    std::ofstream(target) << "old";
    std::string error = "untouched";
    ASSERT_TRUE(psx::atomic_write_file(target.string(), "new contents", &error));
    EXPECT_EQ(read(target), "new contents");
    EXPECT_EQ(error, "untouched");
    EXPECT_EQ(entries(), 1u);
    ASSERT_TRUE(psx::atomic_write_file((dir_ / "empty").string(), ""));
    EXPECT_EQ(fs::file_size(dir_ / "empty"), 0u);
}

TEST_F(FrameFiles, AtomicWriteFailuresKeepTheOldFile) {
    std::string error;
    EXPECT_FALSE(psx::atomic_write_file("", "x", &error));
    EXPECT_EQ(error, "destination has no filename");
    EXPECT_FALSE(psx::atomic_write_file((dir_ / "").string(), "x", &error));
    EXPECT_EQ(error, "destination has no filename");
    EXPECT_FALSE(psx::atomic_write_file((dir_ / "missing" / "f").string(), "x", &error));
    EXPECT_EQ(error, "cannot create a file in its folder: No such file or directory");
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    // The rename fails when the destination is a non-empty folder: the old contents survive.
    const fs::path folder = dir_ / "taken";
    fs::create_directories(folder / "inner");
    EXPECT_FALSE(psx::atomic_write_file(folder.string(), "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_directory(folder / "inner"));
    EXPECT_EQ(entries(), 1u) << "no temporary left behind";

    // A read-only folder refuses the temporary file: the old file keeps its contents.
    if (geteuid() != 0) {
        const fs::path locked = dir_ / "locked";
        fs::create_directories(locked);
        std::ofstream(locked / "f") << "old";
        chmod(locked.c_str(), 0555);
        EXPECT_FALSE(psx::atomic_write_file((locked / "f").string(), "new", &error));
        EXPECT_EQ(error, "cannot create a file in its folder: Permission denied");
        EXPECT_EQ(read(locked / "f"), "old");
        chmod(locked.c_str(), 0755);
    }
}

uint32_t be32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint32_t(uint8_t(s[at + 3]));
}

TEST_F(FrameFiles, OnePixelPngHasOneStoredBlockOfFourBytes) {
    const fs::path p = dir_ / "one.png";
    FILE* f = std::fopen(p.c_str(), "wb");
    const uint8_t rgb[3] = {0x11, 0x22, 0x33};
    ASSERT_TRUE(png_write_rgb(f, rgb, 1, 1));
    std::fclose(f);
    const std::string png = read(p);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
    EXPECT_EQ(be32(png, 8), 13u);
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(be32(png, 16), 1u);
    EXPECT_EQ(be32(png, 20), 1u);
    EXPECT_EQ(png.substr(24, 5), std::string("\x08\x02\x00\x00\x00", 5));
    EXPECT_EQ(be32(png, 29), crc32_compute(png.data() + 12, 17));
    const size_t idat = 33;
    EXPECT_EQ(png.substr(idat + 4, 4), "IDAT");
    const std::string z = png.substr(idat + 8, be32(png, idat));
    // zlib header, one final stored block of 4 bytes (LEN 4, NLEN ~4), filter 0 + RGB, Adler-32.
    EXPECT_EQ(z.substr(0, 7), std::string("\x78\x01\x01\x04\x00\xFB\xFF", 7));
    EXPECT_EQ(z.substr(7, 4), std::string("\x00\x11\x22\x33", 4));
    const uint32_t a = (1 + 0x11 + 0x22 + 0x33) % 65521;
    const uint32_t b = (1 + (1 + 0x11) + (1 + 0x11 + 0x22) + a) % 65521;  // a after each byte
    EXPECT_EQ(be32(z, 11), b << 16 | a);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
}

TEST_F(FrameFiles, LargePicturesSplitIntoStoredBlocksOf65535Bytes) {
    const fs::path p = dir_ / "big.png";
    FILE* f = std::fopen(p.c_str(), "wb");
    std::vector<uint8_t> rgb(200 * 200 * 3, 0x7F);
    ASSERT_TRUE(png_write_rgb(f, rgb.data(), 200, 200));
    std::fclose(f);
    const std::string png = read(p);
    const std::string z = png.substr(33 + 8, be32(png, 33));
    EXPECT_EQ(z[2], 0) << "first block not final";
    EXPECT_EQ(uint8_t(z[3]) | uint8_t(z[4]) << 8, 65535);
    const size_t second = 2 + 5 + 65535;
    EXPECT_EQ(z[second], 1);
    EXPECT_EQ(uint8_t(z[second + 1]) | uint8_t(z[second + 2]) << 8, 200 * 601 - 65535);
}

TEST_F(FrameFiles, CapturesAreConfinedToTheScreenshotsFolder) {
    const FrameLoopConfig windowed{};
    frame_loop_init(&windowed);
    EXPECT_EQ(present_shot_request("shot.png"), 0) << "no screenshots folder yet";
    const fs::path shots = dir_ / "screenshots";
    frame_set_screenshot_folder(shots.c_str());
    testing::internal::CaptureStderr();
    struct Case {
        std::string path;
        int accepted;
    };
    const Case cases[] = {
        {"shot.png", 1},
        {(shots / "sub" / "a.png").string(), 1},
        {"../escape.png", 0},
        {(dir_ / "outside.png").string(), 0},
        {"/etc/passwd", 0},
        {(shots / ".." / "x.png").string(), 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(present_shot_request(c.path.c_str()), c.accepted) << c.path;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("psxzorv: capture refused: '/etc/passwd' is outside the screenshots folder '" +
                          fs::weakly_canonical(shots).string() + "'\n"),
              std::string::npos)
        << errors;
    EXPECT_EQ(present_shot_request(nullptr), 0);
    const std::string long_name(600, 'a');
    EXPECT_EQ(psx_video_telemetry_capture(long_name.c_str()), 0) << "512 characters or more are refused";
    EXPECT_EQ(present_shot_request((std::string(511 - 4, 'b') + ".png").c_str()), 1);
    const FrameLoopConfig headless{.headless = 1};
    frame_loop_init(&headless);
    EXPECT_EQ(present_shot_request("shot.png"), 0) << "headless runs present nothing";
}

// The swap path takes only the latest request, once; a path too long for its buffer fails the shot.
TEST_F(FrameFiles, ShotHandshakeTakesTheLatestRequestOnce) {
    const FrameLoopConfig windowed{};
    frame_loop_init(&windowed);
    const fs::path shots = dir_ / "screenshots";
    frame_set_screenshot_folder(shots.c_str());
    char taken[512];
    while (present_shot_take(taken, sizeof taken) != 0) {
    }
    ASSERT_EQ(present_shot_request("first.png"), 1);
    ASSERT_EQ(present_shot_request("second.png"), 1);
    ASSERT_EQ(present_shot_take(taken, sizeof taken), 1);
    EXPECT_EQ(fs::path(taken).filename(), "second.png");
    EXPECT_EQ(present_shot_take(taken, sizeof taken), 0);

    const uint32_t seq = present_shot_seq();
    present_shot_done(1);
    EXPECT_EQ(present_shot_seq(), seq + 1);
    EXPECT_EQ(present_shot_ok(), 1);

    ASSERT_EQ(present_shot_request("third.png"), 1);
    char tiny[4];
    EXPECT_EQ(present_shot_take(tiny, sizeof tiny), 0);
    EXPECT_EQ(present_shot_seq(), seq + 2);
    EXPECT_EQ(present_shot_ok(), 0);
    EXPECT_EQ(present_shot_take(taken, sizeof taken), 0) << "the refused request is gone";
    EXPECT_EQ(present_shot_take(nullptr, 0), 0);
}

// The Vulkan back end has no present read-back: its requests are refused and nothing is left for
// a later swap to take.
TEST_F(FrameFiles, AVulkanRequestIsRefusedAndNeverTaken) {
    const FrameLoopConfig windowed{};
    frame_loop_init(&windowed);
    frame_set_screenshot_folder((dir_ / "screenshots").c_str());
    char taken[512];
    while (present_shot_take(taken, sizeof taken) != 0) {
    }
    gr_install_table(&SW_BACKEND, GR_BACKEND_VULKAN);
    EXPECT_EQ(present_shot_request("shot.png"), 0);
    EXPECT_EQ(psx_video_telemetry_capture("shot.png"), 0);
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    EXPECT_EQ(present_shot_take(taken, sizeof taken), 0);
}

// The OpenGL presenter writes its PNG files (single shots and burst frames named after the request)
// through this writer: each file must land inside the screenshots folder.
TEST_F(FrameFiles, RendererPngFilesAreConfinedToTheScreenshotsFolder) {
    const uint8_t rgb[2 * 2 * 3] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    EXPECT_EQ(screenshot_write_rgb((dir_ / "a.png").c_str(), rgb, 2, 2), 0) << "no screenshots folder yet";
    const fs::path shots = dir_ / "screenshots";
    fs::create_directories(shots);
    frame_set_screenshot_folder(shots.c_str());
    testing::internal::CaptureStderr();
    struct Case {
        std::string path;
        int written;
        fs::path file;  // where it lands when written
    };
    const Case cases[] = {
        {(shots / "burst_00_r_f0.png").string(), 1, shots / "burst_00_r_f0.png"},
        {"relative.png", 1, shots / "relative.png"},
        {(shots / ".." / "escape_00_r_f0.png").string(), 0, {}},
        {(dir_ / "outside.png").string(), 0, {}},
        {"../up.png", 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screenshot_write_rgb(c.path.c_str(), rgb, 2, 2), c.written) << c.path;
        if (c.written) { EXPECT_TRUE(fs::exists(c.file)) << c.path; }
    }
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(dir_ / "escape_00_r_f0.png"));
    EXPECT_FALSE(fs::exists(dir_ / "outside.png"));
    EXPECT_FALSE(fs::exists(dir_ / "up.png"));
    EXPECT_EQ(screenshot_write_rgb((shots / "empty.png").c_str(), rgb, 0, 2), 0);
}

int fails_everywhere(const char*) { return 1; }

// A capture that cannot be written completely (here a full disk) leaves no file behind.
TEST_F(FrameFiles, AFailedCaptureLeavesNoFile) {
    const uint8_t rgb[3] = {1, 2, 3};
    const fs::path shots = dir_ / "screenshots";
    fs::create_directories(shots);
    frame_set_screenshot_folder(shots.c_str());
    atomic_write_set_fault(fails_everywhere);
    testing::internal::CaptureStderr();
    EXPECT_EQ(screenshot_write_rgb("full.png", rgb, 1, 1), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    atomic_write_set_fault(nullptr);
    EXPECT_NE(errors.find("psxzorv: capture '" + (fs::weakly_canonical(shots) / "full.png").string() +
                          "' not written: png encode failed\n"),
              std::string::npos)
        << errors;
    EXPECT_TRUE(fs::is_empty(shots));
    EXPECT_EQ(screenshot_write_rgb("full.png", rgb, 1, 1), 1);
}

TEST_F(FrameFiles, StartupReceiptPublishesAFailureForAnInvalidLoadSlot) {
    const fs::path receipt = dir_ / "ready.json";
    struct Case {
        const char* slot;
        bool published;
    };
    for (const Case c : {Case{"12", true}, Case{"3x", true}, Case{"-1", true}, Case{"11", false}, Case{"", false}}) {
        fs::remove(receipt);
        startup_receipt_reset();
        setenv("PSX_OPENXR_READY_FILE", receipt.c_str(), 1);
        setenv("PSX_LOAD_SLOT", c.slot, 1);
        startup_receipt_tick(5);
        startup_receipt_tick(6);
        ASSERT_EQ(fs::exists(receipt), c.published) << c.slot;
        if (c.published) {
            EXPECT_EQ(read(receipt),
                      "{\"schema\":2,\"ready\":0,\"error\":\"state_load_request_invalid\",\"frame\":5,\"openxr\":"
                      "{\"session_generation\":0,\"submitted_session_generation\":0,\"running\":0,\"tracking\":0,"
                      "\"submitted\":0,\"empty\":0,\"failures\":0},\"savestate\":{}}\n");
        }
    }
    // An existing path is refused for the run and left alone.
    std::ofstream(receipt) << "mine";
    startup_receipt_reset();
    setenv("PSX_LOAD_SLOT", "12", 1);
    testing::internal::CaptureStderr();
    startup_receipt_tick(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: refusing existing OpenXR readiness path '" + receipt.string() + "'\n");
    EXPECT_EQ(read(receipt), "mine");
    unsetenv("PSX_OPENXR_READY_FILE");
    unsetenv("PSX_LOAD_SLOT");
    startup_receipt_reset();
}

}  // namespace

}  // namespace frame_files_test
