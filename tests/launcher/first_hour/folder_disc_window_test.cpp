// A folder given as the disc: the product's launcher under Xvfb keeps it selected and says in the
// disc card that it is a folder, not a disc image, and a run without the launcher says the same. A
// folder where a memory card's file should be is said under that card before PLAY.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "frontend/program_runner.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace folder_disc_window_test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFolderText = "This is a folder, not a disc image";

// What tesseract reads in the screenshot, lower case without white space.
std::string ocr(const std::string& png) {
    testsupport::ScopedEnv threads("OMP_THREAD_LIMIT", "1");  // its thread pool only spins on a shared machine
    std::string text = testsupport::run_child({"tesseract", png, "-"}).out;
    text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }), text.end());
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

TEST(FolderDiscWindow, TheDiscCardSaysItIsAFolder) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const fs::path folder = install / "my game";
    fs::create_directories(folder);
    const fs::path shot = install / "card.png";
    // Esc closes the first-run setup that a disc which cannot play opens over the launcher.
    const std::string script = "wait:20;key:escape;wait:5;shot:" + shot.string() + ";quit";
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                    {"--data-dir", (install / "data").string(), "--disc", folder.string()},
                                    {{"DISPLAY", x.display()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"SDL_AUDIODRIVER", "dummy"},
                                     {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"},
                                     {"ZUZ_SCRIPT", script}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shot.string());
    EXPECT_NE(seen.find("thisisafolder,notadiscimage"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("cd001"), std::string::npos) << seen;
}

TEST(FolderDiscWindow, ARunWithoutTheLauncherSaysItIsAFolder) {
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    fs::create_directories(install / "my game");
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                    {"--headless", "--data-dir", (install / "data").string(), "--disc", "my game"});
    EXPECT_NE(r.exit_status, 0);
    EXPECT_NE(r.err.find(kFolderText), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No ISO9660 CD001 header"), std::string::npos) << r.err;
}

TEST(FolderDiscWindow, ACardThatIsAFolderIsSaidUnderTheCard) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const fs::path data = install / "data";
    fs::create_directories(data / "card1.mcd");
    const fs::path shot = install / "cards.png";
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                    {"--data-dir", data.string(), "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.cue"},
                                    {{"DISPLAY", x.display()},
                                     {"SDL_VIDEODRIVER", "x11"},
                                     {"SDL_AUDIODRIVER", "dummy"},
                                     {"ZUZ_FORCE_USABLE_BOUNDS", "1280x1024"},
                                     {"ZUZ_SCRIPT", "wait:20;shot:" + shot.string() + ";quit"}});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shot.string());
    EXPECT_NE(seen.find("isafolder,notacardfile"), std::string::npos) << seen;
    EXPECT_NE(seen.find("withoutthiscard"), std::string::npos) << seen;
}

}  // namespace

}  // namespace folder_disc_window_test
