// Setting the window icon under an X server of the test's own (Xvfb): a good PNG becomes the
// window's _NET_WM_ICON, anything else leaves none and prints nothing; the product's game window
// gets the shipped icon.
#include <gtest/gtest.h>

#include <SDL2/SDL_syswm.h>

#include <string>
#include <vector>

#include "frontend/startup/window_icon.h"
#include "platform/sdl/sdl3.h"
#include "tests/frontend/product/test_bios_image.h"
#include "tests/frontend/program_runner.h"
#include "support/sdl_video.h"
#include "support/window_dump.h"
#include "support/x_server.h"

namespace window_icon_apply_test {

namespace {

// What xprop prints for the _NET_WM_ICON property of a window chosen by "-id <id>" or "-name <title>".
std::string net_wm_icon(const std::string& display, const std::string& how, const std::string& which) {
    TempFolder folder;
    const std::filesystem::path out = folder / "xprop.txt";
    if (testsupport::run_command({"xprop", "-display", display, how, which, "_NET_WM_ICON"}, out) < 0)
        return "xprop did not start";
    return read_file(out);
}

// A 2 x 1 RGBA PNG (red, then half-transparent blue), stored uncompressed.
std::vector<uint8_t> tiny_png() {
    return {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
            0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xF4, 0x22, 0x7F,
            0x8A, 0x00, 0x00, 0x00, 0x14, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x09, 0x00, 0xF6, 0xFF,
            0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x0F, 0x7A, 0x03, 0x7E, 0x4A, 0x6E, 0x70,
            0x0C, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

class WindowIconApply : public testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new testsupport::XServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(server_->display().empty()) << "Xvfb must be installed";
        const char* display = std::getenv("DISPLAY");
        had_display_ = display != nullptr;
        if (had_display_) saved_display_ = display;
        setenv("DISPLAY", server_->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        const int rc = testsupport::sdl_video_init_with_retry();
        ASSERT_EQ(rc, 0) << SDL_GetError();
        window_ = SDL_CreateWindow("psxzorv icon test", 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (had_display_) {
            setenv("DISPLAY", saved_display_.c_str(), 1);
        } else {
            unsetenv("DISPLAY");
        }
        unsetenv("SDL_VIDEODRIVER");
    }
    std::string window_icon() {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!SDL_GetWindowWMInfo(window_, &info)) return "no window information";
        return net_wm_icon(server_->display(), "-id", std::to_string(info.info.x11.window));
    }

    static testsupport::XServer* server_;
    SDL_Window* window_ = nullptr;
    TempFolder folder_;
    bool had_display_ = false;
    std::string saved_display_;
};

testsupport::XServer* WindowIconApply::server_ = nullptr;

TEST_F(WindowIconApply, GoodPngBecomesTheWindowIcon) {
    write_bytes(folder_ / "icon.png", tiny_png());
    EXPECT_EQ(window_icon().find("Icon ("), std::string::npos) << "no icon before";
    EXPECT_TRUE(window_icon_apply_file(window_, (folder_ / "icon.png").c_str()));
    const std::string icon = window_icon();
    EXPECT_NE(icon.find("Icon (2 x 1)"), std::string::npos) << icon;
}

TEST_F(WindowIconApply, ShippedIconDecodes) {
    const std::filesystem::path shipped = std::filesystem::path(PSXZORV_PROGRAM).parent_path() / "assets/psxzorv.png";
    ASSERT_TRUE(std::filesystem::is_regular_file(shipped)) << shipped << " is copied beside the program";
    EXPECT_TRUE(window_icon_apply_file(window_, shipped.c_str()));
    const std::string icon = window_icon();
    EXPECT_NE(icon.find("Icon (32 x 32)"), std::string::npos) << icon;
}

TEST_F(WindowIconApply, BadFilesLeaveNoIconAndPrintNothing) {
    std::vector<uint8_t> truncated = tiny_png();
    truncated.resize(40);
    std::vector<uint8_t> corrupt = tiny_png();
    corrupt[44] ^= 0xFF;  // the stored block's length no longer matches its complement
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"empty.png", {}},
                          {"text.png", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'}},
                          {"truncated.png", truncated},
                          {"corrupt.png", corrupt}};
    for (const Case& c : cases) {
        write_bytes(folder_ / c.name, c.bytes);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(window_icon_apply_file(window_, (folder_ / c.name).c_str())) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    }
    EXPECT_FALSE(window_icon_apply_file(window_, (folder_ / "missing.png").c_str()));
    EXPECT_FALSE(window_icon_apply_file(window_, ""));
    EXPECT_FALSE(window_icon_apply_file(nullptr, (folder_ / "corrupt.png").c_str()));
    psx_apply_window_icon(nullptr, nullptr);
    const std::string icon = window_icon();
    EXPECT_EQ(icon.find("Icon ("), std::string::npos) << icon;
    EXPECT_NE(icon.find("not found"), std::string::npos) << icon;
}

// The product opens its (hidden) game window and sets the icon it finds beside the program.
TEST_F(WindowIconApply, GameWindowShowsTheShippedIcon) {
    TempFolder install;
    std::filesystem::create_directories(install / "assets");
    std::filesystem::copy_file(std::filesystem::path(PSXZORV_PROGRAM).parent_path() / "assets/psxzorv.png",
                               install / "assets/psxzorv.png");
    write_bytes(install / "spin.bin", test_bios_image(TestBiosKind::spinning));
    const std::string title = "psxzorv-icon-test-" + std::to_string(getpid());
    ProgramRun run(PSXZORV_TEST_PRODUCT, install.path(), install.path(),
                   {"--hidden-window", "--bios", "spin.bin", "--window-title", title},
                   {{"DISPLAY", server_->display()}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(run.wait_for_output("executing from PC=0xBFC00000"));
    const std::string icon = net_wm_icon(server_->display(), "-name", title);
    run.send(SIGINT);
    const RunResult& r = run.finish();
    EXPECT_NE(icon.find("Icon (32 x 32)"), std::string::npos) << icon << r.err;
}

}  // namespace

}  // namespace window_icon_apply_test
