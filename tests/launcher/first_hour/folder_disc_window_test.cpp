// A folder given as the disc: the product's launcher under Xvfb keeps it selected and says in the
// disc card that it is a folder, not a disc image, and a run without the launcher says the same. A
// folder where a memory card's file should be is said under that card before PLAY.
#include <gtest/gtest.h>

#include <string>

#include "frontend/program_runner.h"
#include "launcher_window_run.h"
#include "support/x_server.h"

namespace folder_disc_window_test {

namespace {

using namespace launcher_window_run;

namespace fs = std::filesystem;

constexpr const char* kFolderText = "This is a folder, not a disc image";

TEST(FolderDiscWindow, TheDiscCardSaysItIsAFolder) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path folder = install / "my game";
    fs::create_directories(folder);
    const fs::path shot = install / "card.png";
    // Esc closes the first-run setup that a disc which cannot play opens over the launcher.
    const std::string script = "wait:20;key:escape;wait:5;shot:" + shot.string() + ";quit";
    const RunResult r =
        run_launcher(x, install, {"--data-dir", (install / "data").string(), "--disc", folder.string()}, script);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shot.string());
    EXPECT_NE(seen.find("thisisafolder,notadiscimage"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("cd001"), std::string::npos) << seen;
}

TEST(FolderDiscWindow, ARunWithoutTheLauncherSaysItIsAFolder) {
    TempFolder install;
    install_open_bios(install);
    fs::create_directories(install / "my game");
    const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                    {"--headless", "--data-dir", (install / "data").string(), "--disc", "my game"});
    EXPECT_NE(r.exit_status, 0);
    EXPECT_NE(r.err.find(kFolderText), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("No ISO9660 CD001 header"), std::string::npos) << r.err;
    // One message: no promise to run it anyway, no word of a drive that could not mount it.
    EXPECT_EQ(r.err.find(kFolderText), r.err.rfind(kFolderText)) << r.err;
    EXPECT_EQ(r.err.find("try to run it anyway"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("could not mount"), std::string::npos) << r.err;
}

TEST(FolderDiscWindow, ACardThatIsAFolderIsSaidUnderTheCard) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempFolder install;
    install_open_bios(install);
    const fs::path data = install / "data";
    fs::create_directories(data / "card1.mcd");
    const fs::path shot = install / "cards.png";
    const RunResult r =
        run_launcher(x, install, demo_args(data, /*with_game=*/false), "wait:20;shot:" + shot.string() + ";quit");
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    const std::string seen = ocr(shot.string());
    EXPECT_NE(seen.find("isafolder,notacardfile"), std::string::npos) << seen;
    EXPECT_NE(seen.find("withoutthiscard"), std::string::npos) << seen;
}

}  // namespace

}  // namespace folder_disc_window_test
