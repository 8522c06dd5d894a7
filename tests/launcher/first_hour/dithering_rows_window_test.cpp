// The Image Quality card of the product's Display tab under Xvfb, with the built-in enhancement
// packages: the image-filtering package's dithering choice, which overrides the player's own
// Dithering setting while it is not "Game default", is named apart from that setting.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace dithering_rows_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

size_t occurrences(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

TEST(DitheringRowsWindow, TheOverrideIsNamedApartFromTheSetting) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_bios_and_bundled_mods(install);
    const fs::path shot = install / "display.png";
    // The Display tab of the 1,100 x 880 window.
    const std::string script = "wait:20;view:settings;wait:5;click:179,138;wait:2;click:179,138;wait:5;shot:" +
                               shot.string() + ";quit";
    const RunResult r = run_launcher(x, install, demo_args(install / "data", /*with_game=*/false), script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shot.string());
    ASSERT_NE(seen.find("imagequality"), std::string::npos) << seen;
    EXPECT_EQ(occurrences(seen, "ditheringoverride"), 1u) << seen;
    EXPECT_EQ(occurrences(seen, "dithering"), 2u) << "one override and one setting: " << seen;
}

}  // namespace

}  // namespace dithering_rows_window_test
