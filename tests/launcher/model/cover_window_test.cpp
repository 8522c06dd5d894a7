// The cover toolbar in the product's launcher window under Xvfb, on the demo disc: the download
// button fetches the disc's cover from the local HTTPS server of the test and shows it, and the
// desktop-icon menu writes launcher-icon.ico and launcher-icon.png from it into the game folder.
#include <gtest/gtest.h>

#include <string>

#include "cover_server_fixture.h"
#include "frontend/program_runner.h"
#include "launcher/artwork/cover_download.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace cover_window_test {

namespace {

namespace fs = std::filesystem;

// Screen places in the 1,100 x 880 window: the two corner buttons on the cover, and the icon
// menu's first entry below the second button.
constexpr const char* kFetch = "click:385,160;wait:90;";
constexpr const char* kIconMenu = "click:385,196;wait:5;";
constexpr const char* kFromCover = "click:430,225;wait:5;";

std::string ocr(const std::string& png) {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");  // its thread pool only spins on a shared machine
    return testsupport::run_child({"tesseract", png, "-"}).out;
}

TEST(CoverWindow, FetchTheCoverThenMakeTheDesktopIconFromIt) {
    if (launcher_cover_tool_available() == 0) GTEST_SKIP() << "no /usr/bin/curl";
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    testsupport::ScratchDir dir("cover-window");
    cover_server_fixture::CoverServerProcess server(dir);
    ASSERT_FALSE(server.base().empty()) << "the cover server did not start";
    TempFolder install;
    write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string fetched = (install.path() / "fetched.png").string();
    const std::string iconed = (install.path() / "iconed.png").string();
    const std::string script = std::string("wait:20;") + kFetch + "shot:" + fetched + ";" + kIconMenu + kFromCover +
                               "wait:5;shot:" + iconed;
    // Set here, not among the run's variables: those are added after the inherited ones.
    testsupport::ScopedEnv ca("CURL_CA_BUNDLE", server.ca().c_str());
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                    {"--launcher", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.cue"},
                                    {{"DISPLAY", x.display()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"SDL_AUDIODRIVER", "dummy"},
                                     {"PSXZORV_COVER_BASE_URL", server.base()},
                                     {"ZUZ_SCRIPT", script}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    // The demo disc's serial SLUS-99999 is on the server; the cover replaces the placeholder.
    const fs::path cover = install.path() / "launcher-cover.jpg";
    int w = 0, h = 0;
    EXPECT_TRUE(launcher_cover_check_file(cover.c_str(), &w, &h)) << r.out << r.err;
    EXPECT_EQ(w, 128);
    const std::string after_fetch = ocr(fetched);
    // The reader may join the message with the next column and give its full stop as a comma.
    EXPECT_NE(after_fetch.find("Cover saved"), std::string::npos) << after_fetch;
    EXPECT_EQ(after_fetch.find("No readable cover images"), std::string::npos) << after_fetch;
    // The icon files, whole, beside the cover.
    EXPECT_EQ(fs::file_size(install.path() / "launcher-icon.ico"), 285478u);
    EXPECT_TRUE(fs::exists(install.path() / "launcher-icon.png"));
    EXPECT_FALSE(fs::exists(install.path() / "launcher-icon.ico.part"));
    const std::string after_icon = ocr(iconed);
    EXPECT_NE(after_icon.find("Icon saved in the game folder"), std::string::npos) << after_icon;
}

}  // namespace

}  // namespace cover_window_test
