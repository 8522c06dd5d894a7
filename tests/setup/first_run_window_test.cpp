// A first run through the setup program's window under Xvfb, driven by its automation script: the
// setup wizard's build-tools page, its main page, the built-in browser inside the wizard, the
// generation and rebuild through the SDK stand-in and cmake behind the progress window, then the
// relaunched product's launcher, whose PLAY starts the prepared demo disc. Each screenshot is read
// with tesseract and checked for the texts of its step.
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "setup_fixtures.h"
#include "support/child_process.h"
#include "support/demo_length.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace first_run_window_test {

namespace {

using namespace setup_test;

// The text tesseract reads in a screenshot drawn twice as large, followed by what it reads in the
// screenshot itself taken as sparse text (a page split into columns can lose a line in either).
std::string read_shot(const fs::path& png) {
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.c_str(), &w, &h, &channels, 3);
    if (pixels == nullptr) return "";
    std::vector<unsigned char> large(static_cast<size_t>(w) * h * 12);
    for (int y = 0; y < 2 * h; ++y) {
        for (int x = 0; x < 2 * w; ++x) {
            std::memcpy(&large[(static_cast<size_t>(y) * 2 * w + x) * 3], &pixels[(static_cast<size_t>(y / 2) * w + x / 2) * 3], 3);
        }
    }
    stbi_image_free(pixels);
    const fs::path scaled = png.string() + ".x2.png";
    if (stbi_write_png(scaled.c_str(), 2 * w, 2 * h, 3, large.data(), 2 * w * 3) == 0) return "";
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");  // its thread pool only spins on a shared machine
    const testsupport::ChildResult large_read = testsupport::run_child({"tesseract", scaled.string(), "-"});
    const testsupport::ChildResult sparse_read = testsupport::run_child({"tesseract", png.string(), "-", "--psm", "11"});
    return large_read.out + "\n" + sparse_read.out;
}

// A text as compared with what tesseract read: no white space, lower case, and the letters it mixes
// up in the launcher's font made one (e and c, i, l and 1, o and 0, comma and dot).
std::string fold(const std::string& text) {
    std::string folded;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) continue;
        char f = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (f == 'e') f = 'c';
        if (f == 'i' || f == '1' || f == '|') f = 'l';
        if (f == '0') f = 'o';
        if (f == ',') f = '.';
        folded += f;
    }
    return folded;
}

// The texts of `wanted` that the screenshot does not show.
std::vector<std::string> missing_texts(const fs::path& png, const std::vector<std::string>& wanted) {
    const std::string seen = fold(read_shot(png));
    std::vector<std::string> missing;
    for (const std::string& text : wanted) {
        if (seen.find(fold(text)) == std::string::npos) missing.push_back(text);
    }
    return missing;
}
// Screen places in the 1,100 x 880 window.
constexpr const char* kCheckTools = "click:324,557;wait:30;";
constexpr const char* kBrowseDisc = "click:555,406;wait:10;";
constexpr const char* kUseSelected = "click:303,725;wait:10;";
constexpr const char* kGenerate = "click:373,673;wait:2;";
constexpr const char* kPlay = "click:970,818;wait:30";

TEST(FirstRunWindow, FromADiscImageToTheRunningGameThroughTheWizard) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    testsupport::ScratchDir dir("first-run");
    const fs::path root = dir.path() / "game";
    const fs::path bin = dir.path() / "bin";
    const fs::path shots = dir.path() / "shots";
    fs::create_directories(bin);
    fs::create_directories(shots);
    // The project's build makes the product: this build's program behind a script that hands the
    // relaunched launcher its own automation script and keeps its files in the project's build folder.
    make_demo_project(root,
                      "  COMMAND ${CMAKE_COMMAND} -E create_symlink " PSXZORV_PROGRAM " ${CMAKE_BINARY_DIR}/psxzorv.real\n"
                      "  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/play.sh ${CMAKE_BINARY_DIR}/psxzorv)\n");
    const std::string product_shot = (shots / "product.png").string();
    // The demo ends the product's run when it returns; the exit timer only ends a run that hangs.
    const auto exit_after = std::chrono::milliseconds(testsupport::kDemoRunCap).count();
    put(root / "play.sh", "#!/bin/sh\nexport ZUZ_SCRIPT='wait:20;shot:" + product_shot + ";" + kPlay +
                              "'\nexport PSX_EXIT_AFTER_MS=" + std::to_string(exit_after) +
                              "\nexport APPIMAGE=\"$0\"\nexec \"$(dirname \"$0\")/psxzorv.real\" \"$@\"\n");
    chmod((root / "play.sh").c_str(), 0755);
    put(root / "build-release" / "bios" / "openbios.bin", get(PSXZORV_OPENBIOS));
    // Our own disc, in a folder whose name a shell would act on.
    const fs::path discs = dir.path() / "discs $(touch made1) `touch made2`; touch made3 &";
    put(discs / "demo.cue", get(std::string(PSXZORV_DEMO_DIR) + "/demo.cue"));
    put(discs / "demo.bin", get(std::string(PSXZORV_DEMO_DIR) + "/demo.bin"));
    const std::string disc = (discs / "demo.cue").string();

    const std::string script = "wait:20;shot:" + (shots / "tools.png").string() + ";" + kCheckTools +
                         "shot:" + (shots / "main.png").string() + ";" + kBrowseDisc +
                         "shot:" + (shots / "browser.png").string() + ";" + kUseSelected +
                         "shot:" + (shots / "chosen.png").string() + ";" + kGenerate +
                         "shot:" + (shots / "progress.png").string() + ";wait:600";
    const std::map<std::string, std::string> env = {
        {"DISPLAY", x.display()},
        {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"PSXZORV_BIOS_DIR", (dir.path() / "shared").string()},
        {"ZORV_DISC_HINT", disc},  // the browser opens the disc's folder with the disc selected
        {"ZUZ_SCRIPT", script},
        {"APPIMAGE", (bin / "psxzorv").string()},  // the setup program's files stay in the test's folder
    };
    const RunResult r = run_program(PSXZORV_SETUP_HOST, bin, root, {}, env);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;

    const std::map<std::string, std::vector<std::string>> expected = {
        {"tools", {"first-run setup", "build tools", "native build tools", "check tools", "quit"}},
        {"main", {"setup required", "needs a playable disc", "disc image", "open redumper", "(none selected)",
                  "generate bios + game c & rebuild", "back"}},
        // The blinking caret of the focused name field changes how the button row reads.
        {"browser", {"built-in browser", "showing: playstation disc", "folder", "demo.bin"}},
        {"chosen", {"setup required", "disc verified", "demo.cue", "browse disc", "generate & rebuild"}},
        {"progress", {"setup progress", "is working", "do not close this window"}},
        {"product", {"disc verified", "demo.cue", "play"}},
    };
    for (const auto& [step, texts] : expected) {
        const fs::path png = shots / (step + ".png");
        EXPECT_EQ(missing_texts(png, texts), std::vector<std::string>{}) << step << " shows:\n" << read_shot(png);
    }
    EXPECT_EQ(missing_texts(shots / "progress.png", {"First-run setup"}), std::vector<std::string>{"First-run setup"})
        << "the progress window replaces the wizard";

    // The generation took the disc as chosen, the rebuild relaunched the product, and PLAY started it.
    EXPECT_NE(r.err.find("psxzorv-codegen: generate disc=" + disc + " bios=(OpenBIOS)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("psxzorv-codegen: relaunching "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: demo: hello from the demo disc"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("tty: openbios: program returned 00000000\n"), std::string::npos) << r.err;
    EXPECT_EQ(get(root / "disc.cfg"), disc + "\n");
    for (const char* made : {"made1", "made2", "made3"}) {
        EXPECT_FALSE(fs::exists(root / made)) << made;
        EXPECT_FALSE(fs::exists(discs / made)) << made;
        EXPECT_FALSE(fs::exists(bin / made)) << made;
    }
}

}  // namespace

}  // namespace first_run_window_test
