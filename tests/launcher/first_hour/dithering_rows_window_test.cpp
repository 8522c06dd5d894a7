// The Image Quality card of the product's Display tab under Xvfb, with the built-in enhancement
// packages: the image-filtering package's dithering choice, which overrides the player's own
// Dithering setting while it is not "Game default", is named apart from that setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "frontend/program_runner.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace dithering_rows_window_test {

namespace {

namespace fs = std::filesystem;

// What tesseract reads in the screenshot, lower case without white space.
std::string ocr(const std::string& png) {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");  // its thread pool only spins on a shared machine
    std::string text = testsupport::run_child({"tesseract", png, "-"}).out;
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }), text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

size_t occurrences(const std::string& text, const std::string& word) {
    size_t count = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + word.size())) ++count;
    return count;
}

TEST(DitheringRowsWindow, TheOverrideIsNamedApartFromTheSetting) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    fs::create_directories(install / "mods");
    fs::create_directory_symlink(PSXZORV_BUNDLED_MODS, install / "mods" / "bundled");
    const fs::path shot = install / "display.png";
    // The Display tab of the 1,100 x 880 window.
    const std::string script = "wait:20;view:settings;wait:5;click:179,138;wait:2;click:179,138;wait:5;shot:" +
                               shot.string() + ";quit";
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                    {"--data-dir", (install / "data").string(), "--disc",
                                     std::string(PSXZORV_DEMO_DIR) + "/demo.cue"},
                                    {{"DISPLAY", x.display()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"SDL_AUDIODRIVER", "dummy"},
                                     {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"},
                                     {"ZUZ_SCRIPT", script}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shot.string());
    ASSERT_NE(seen.find("imagequality"), std::string::npos) << seen;
    EXPECT_EQ(occurrences(seen, "ditheringoverride"), 1u) << seen;
    EXPECT_EQ(occurrences(seen, "dithering"), 2u) << "one override and one setting: " << seen;
}

}  // namespace

}  // namespace dithering_rows_window_test
