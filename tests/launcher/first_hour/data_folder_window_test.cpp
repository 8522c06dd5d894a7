// The product's launcher under Xvfb says which data folder the run keeps its settings, saves and
// screenshots in: the --data-dir folder when one is given, in the dashboard's footer beside PLAY.
// A data folder on a read-only mount is named with its cause, the settings pages say their changes
// apply to this run only, and PLAY starts the game with the choices made all the same.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "gpu/png_writer.h"
#include "launcher_window_run.h"
#include "support/read_only_mount.h"
#include "support/x_server.h"

namespace data_folder_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

// The footer row of the 1,100 x 880 window between the options and PLAY.
constexpr int kFooterX0 = 460, kFooterY0 = 790, kFooterX1 = 860, kFooterY1 = 850;

// The footer of the screenshot `png` as a picture of its own, twice as large: what tesseract reads
// there is the footer's text alone.
bool write_footer(const fs::path& png, const fs::path& out) {
    int w = 0, h = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &w, &h, &channels, 3);
    if (rgb == nullptr || w < kFooterX1 || h < kFooterY1) {
        stbi_image_free(rgb);
        return false;
    }
    const int cw = 2 * (kFooterX1 - kFooterX0), ch = 2 * (kFooterY1 - kFooterY0);
    std::vector<uint8_t> crop(size_t(cw) * ch * 3);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            for (int c = 0; c < 3; ++c)
                crop[(size_t(y) * cw + x) * 3 + c] = rgb[(size_t(kFooterY0 + y / 2) * w + kFooterX0 + x / 2) * 3 + c];
    stbi_image_free(rgb);
    return png_write_rgb_file(out.c_str(), crop.data(), cw, ch, nullptr) == 1;
}

TEST(DataFolderWindow, TheDashboardNamesTheDataFolderInUse) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path data = install / "mydata";
    const fs::path shot = install / "dashboard.png";
    const RunResult r = run_launcher(x, install, demo_args(data), "wait:20;shot:" + shot.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const fs::path footer = install / "footer.png";
    ASSERT_TRUE(write_footer(shot, footer));
    const std::string seen = ocr(footer.string());
    EXPECT_NE(seen.find("datafolder:"), std::string::npos) << seen;
    EXPECT_NE(seen.find("/mydata"), std::string::npos) << seen;
}

// Screen places in the 1,100 x 880 window: the General tab's Rewind switch (below the two lines
// that name the data folder), PLAY.
constexpr const char* kRewindOn = "click:504,594;wait:5;";
constexpr const char* kPlay = "click:970,818;wait:30";

TEST(DataFolderWindow, AReadOnlyDataFolderIsNamedOnceAndPlayStillStartsTheGame) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_bios_and_bundled_mods(install);
    const fs::path data = install / "data";
    fs::create_directories(data);
    testsupport::ReadOnlyMount read_only(data.string());
    if (!read_only.mounted()) GTEST_SKIP() << "this process may not mount a folder read-only";
    const fs::path dashboard = install / "dashboard.png";
    const fs::path settings = install / "settings.png";
    const std::string script = "wait:20;shot:" + dashboard.string() + ";view:settings;wait:5;" + kRewindOn +
                               "shot:" + settings.string() + ";" + kPlay;
    const RunResult r = run_launcher(x, install, demo_args(data), script, {{"PSX_EXIT_AFTER_MS", "3000"}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const fs::path footer = install / "footer.png";
    ASSERT_TRUE(write_footer(dashboard, footer));
    const std::string below_play = ocr(footer.string());
    EXPECT_NE(below_play.find("/data"), std::string::npos) << below_play;
    EXPECT_NE(below_play.find("read-onlyfilesystem:nothingiskept"), std::string::npos) << below_play;
    const std::string page = ocr(settings.string());
    EXPECT_NE(page.find("changeshereapplytothisrunonly"), std::string::npos) << page;
    EXPECT_NE(r.err.find("Data folder " + data.string() + " cannot be written (Read-only file system)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("tty: demo: hello from the demo disc"), std::string::npos) << "PLAY did not start the game\n"
                                                                                    << r.err;
    EXPECT_NE((r.out + r.err).find("rewind on"), std::string::npos) << "the Rewind choice did not reach the game\n"
                                                                    << r.out << r.err;
}

}  // namespace

}  // namespace data_folder_window_test
