// The Mods page's post-processing card in the product's launcher under Xvfb, with the package off
// and bloom and anti-aliasing chosen in the Presentation settings: the card says that those
// settings apply and shows their values, not the package's idle ones.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace post_processing_card_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

// Screen place in the 1,100 x 880 window: the Post-processing feature's name.
constexpr const char* kFeature = "click:170,458;wait:5;";

TEST(PostProcessingCardWindow, WhileThePackageIsOffTheCardShowsThePresentationSettings) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_bios_and_bundled_mods(install);
    const fs::path data = install / "data";
    write_file(data / "settings.toml", "settings_format = 2\n\n[video]\nbloom = 2\nantialiasing_mode = \"fxaa_hq\"\n");
    const std::string card = (install / "card.png").string();
    const std::string script = std::string("wait:5;view:mods;wait:5;") + kFeature + "shot:" + card + ";quit";
    const RunResult r = run_launcher(x, install, demo_args(data), script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(card);
    EXPECT_NE(seen.find("presentationsettingsapply"), std::string::npos) << seen;
    EXPECT_NE(seen.find("antialiasing:fxaa(highquality)"), std::string::npos) << seen;
    // The reader may take the 0 of "(0-2)" for another sign.
    const size_t bloom = seen.find("bloomstrength(");
    ASSERT_NE(bloom, std::string::npos) << seen;
    EXPECT_EQ(seen.compare(bloom + 17, 3, "):2"), 0) << seen;
    EXPECT_EQ(seen.find("anti-aliasing"), std::string::npos) << "the package's own option is still shown\n" << seen;
}

}  // namespace

}  // namespace post_processing_card_window_test
