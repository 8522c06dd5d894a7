// The program folder of a start by a bare name, run against the built program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "frontend/program_runner.h"
#include "support/other_user.h"

namespace program_folder_start_test {

namespace {

namespace fs = std::filesystem;

// Started by the bare name a shell found on the search path, inside a folder another user owns and
// can fill, the program takes nothing from that folder: the game.toml that user left there (whose
// commands would run as the player) is never loaded.
TEST(ProgramFolderStart, BareNameTakesNothingFromTheWorkingFolder) {
    testsupport::OtherUser other;
    if (!other.made()) GTEST_SKIP() << other.reason();
    TempFolder top;
    fs::permissions(top.path(), fs::perms(0755));
    const fs::path shared = top / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(chown(shared.c_str(), other.uid(), other.gid()), 0);
    const fs::path planted = shared / "game.toml";
    const testsupport::ChildResult wrote =
        other.run({"/bin/sh", "-c", "printf '[game]\\nname = \"Planted\"\\n' > '" + planted.string() + "'"});
    ASSERT_EQ(wrote.status, 0) << wrote.out;
    ASSERT_TRUE(fs::is_regular_file(planted));

    TempFolder install;
    TempFolder data;
    ProgramRun run(PSXZORV_PROGRAM, install.path(), shared, {"--headless", "--data-dir", data.path().string()}, {},
                   "psxzorv");
    const RunResult& r = run.finish();
    EXPECT_NE(r.out.find("psxzorv: data directory = " + data.path().string() + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(planted.string()), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(planted.string()), std::string::npos) << r.err;
}

}  // namespace

}  // namespace program_folder_start_test
