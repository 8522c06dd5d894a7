// The fields of the product's settings pages under Xvfb: "Bloom strength (0-2)" on the Display
// tab's Presentation page shows "0"; End and "1.5" make "01.5", which is saved as 1.5 and shown so. A
// text that is no number is refused with a line above the tabs, and the next change that is saved
// clears that line. A post-effect chain file that is not there is refused the same way.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace number_field_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

// Pixels of the launcher's warning amber (about 240, 170, 40) in the rows [y0, y1); -1 when the
// screenshot cannot be read.
int amber_pixels(const fs::path& png, int y0, int y1) {
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &width, &height, &channels, 3);
    if (rgb == nullptr) return -1;
    int count = 0;
    for (int y = y0; y < y1 && y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            if (p[0] > 200 && p[1] > 120 && p[1] < 200 && p[2] < 90) ++count;
        }
    }
    stbi_image_free(rgb);
    return count;
}

// Screen places in the 1,100 x 880 window: the Display tab, its Presentation page and the bloom field,
// which moves down by the refusal line's height while that line shows.
constexpr const char* kDisplayTab = "click:179,138;wait:2;click:179,138;wait:5;";
constexpr const char* kPresentation = "click:279,280;wait:2;click:279,280;wait:5;";
constexpr const char* kBloom = "click:350,432;wait:2;";
constexpr const char* kBloomBelowRefusal = "click:350,458;wait:2;";
constexpr const char* kPostEffect = "click:350,484;wait:2;";

TEST(NumberFieldWindow, ALeadingZeroIsSavedAndARefusalClearsOnTheNextSave) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path data = install / "data";
    const fs::path saved = install / "saved.png";
    const fs::path refused = install / "refused.png";
    const fs::path cleared = install / "cleared.png";
    const std::string script = std::string("wait:20;view:settings;wait:5;") + kDisplayTab + kPresentation + kBloom +
                               "key:End;text:1.5;key:Return;wait:5;shot:" + saved.string() + ";" + kBloom +
                               "key:End;text:x;key:Return;wait:5;shot:" + refused.string() + ";" + kBloomBelowRefusal +
                               "key:End;key:Backspace;text:25;key:Return;wait:5;shot:" + cleared.string() + ";quit";
    const RunResult r = run_launcher(x, install, demo_args(data), script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("[dbg] shot FAILED"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("not saved"), std::string::npos) << r.err;
    // The line above the tabs: none after "01.5", the refusal after "1.5x", none after "1.25".
    EXPECT_EQ(amber_pixels(saved, 118, 142), 0) << "01.5 was refused";
    EXPECT_GT(amber_pixels(refused, 118, 142), 100) << "1.5x was not refused above the tabs";
    EXPECT_EQ(amber_pixels(cleared, 118, 142), 0) << "the refusal stayed after a saved change";
    const std::string settings = read_file(data / "settings.toml");
    EXPECT_NE(settings.find("\nbloom = 1.25\n"), std::string::npos) << settings;
}

TEST(NumberFieldWindow, APostEffectFileThatIsNotThereIsRefused) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path data = install / "data";
    const fs::path refused = install / "refused.png";
    const std::string missing = (install / "none.pfx").string();
    const std::string script = std::string("wait:20;view:settings;wait:5;") + kDisplayTab + kPresentation +
                               kPostEffect + "text:" + missing + ";key:Return;wait:5;shot:" + refused.string() + ";quit";
    const RunResult r = run_launcher(x, install, demo_args(data), script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_GT(amber_pixels(refused, 118, 142), 100) << "the missing file was not refused above the tabs";
    EXPECT_EQ(read_file(data / "settings.toml").find("post_shader"), std::string::npos);
}

}  // namespace

}  // namespace number_field_window_test
