// Where the window icon is looked for.
#include <gtest/gtest.h>

#include "frontend/startup/window_icon.h"

#include <unistd.h>

#include "support/scratch_dir.h"
#include "tests/frontend/program_runner.h"

namespace window_icon_test {

namespace {

TEST(WindowIcon, CandidatesInOrder) {
    TempFolder root;
    const char* appimage = std::getenv("APPIMAGE");
    const std::string saved = appimage != nullptr ? appimage : "";
    unsetenv("APPIMAGE");
    const std::string argv0 = (root / "build/psxzorv").string();
    std::filesystem::create_directories(root / "build");
    EXPECT_EQ(window_icon_find(argv0.c_str()), "");
    write_file(root / "assets/psxzorv.png", "png");
    EXPECT_EQ(window_icon_find(argv0.c_str()), (root / "build/../assets/psxzorv.png").string()) << "one folder up";
    write_file(root / "build/psxzorv.png", "png");
    EXPECT_EQ(window_icon_find(argv0.c_str()), (root / "build/psxzorv.png").string());
    write_file(root / "build/assets/psxzorv.png", "png");
    EXPECT_EQ(window_icon_find(argv0.c_str()), (root / "build/assets/psxzorv.png").string());
    write_file(root / "app/psxzorv.png", "png");
    setenv("APPIMAGE", (root / "app/Game.AppImage").c_str(), 1);
    EXPECT_EQ(window_icon_find(argv0.c_str()), (root / "app/psxzorv.png").string()) << "beside the AppImage";
    // Started by a bare name, the program never takes the working folder's picture.
    unsetenv("APPIMAGE");
    TempFolder working;
    write_file(working / "psxzorv.png", "png");
    write_file(working / "assets/psxzorv.png", "png");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(working.path());
    const std::string found = window_icon_find("psxzorv");
    std::filesystem::current_path(before);
    EXPECT_EQ(found.find(working.path().string()), std::string::npos) << found;
    if (appimage != nullptr) {
        setenv("APPIMAGE", saved.c_str(), 1);
    } else {
        unsetenv("APPIMAGE");
    }
}

// The icon is found by its name: one of another user's or one others can write is passed over with
// one line and the next place is tried.
TEST(WindowIcon, AnIconThePlayerCannotTrustIsPassedOver) {
    TempFolder root;
    testsupport::ScopedEnv appimage("APPIMAGE", nullptr);
    const std::string argv0 = (root / "build/psxzorv").string();
    write_file(root / "build/assets/psxzorv.png", "png");
    write_file(root / "build/psxzorv.png", "png");
    const std::filesystem::path planted = root / "build/assets/psxzorv.png";
    std::filesystem::permissions(planted, std::filesystem::perms(0666));
    testing::internal::CaptureStderr();
    EXPECT_EQ(window_icon_find(argv0.c_str()), (root / "build/psxzorv.png").string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "psxzorv: passing over " + planted.string() + ": " + planted.string() + " is writable by every user\n");
    std::filesystem::permissions(planted, std::filesystem::perms(0644));
    if (geteuid() == 0) {
        ASSERT_EQ(chown(planted.c_str(), 4242, 4242), 0);
        testing::internal::CaptureStderr();
        EXPECT_EQ(window_icon_find(argv0.c_str()), (root / "build/psxzorv.png").string());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("belongs to another user (uid 4242)"), std::string::npos);
        ASSERT_EQ(chown(planted.c_str(), 0, 0), 0);
    }
    EXPECT_EQ(window_icon_find(argv0.c_str()), planted.string());
}

}  // namespace

}  // namespace window_icon_test
