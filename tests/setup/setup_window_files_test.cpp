// The setup program's window started from a clone of the repository, as README says: it finds the
// clone's game project and leaves its files only where the product keeps them, never in the clone's
// root or beside the tracked project files.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "frontend/program_runner.h"
#include "setup_fixtures.h"
#include "support/scratch_dir.h"
#include "support/x_server.h"

namespace setup_window_files_test {

namespace {

using namespace setup_test;

TEST(SetupWindowFiles, StartedFromTheCloneItWritesOnlyIntoTheProductsFolder) {
    testsupport::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    testsupport::ScratchDir dir("setup-window-files");
    const fs::path clone = dir.path() / "clone";
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    const std::string game_toml = "[game]\nname = \"Demo\"\nexe = \"DEMO.EXE\"\n";
    put(clone / "project" / "game.toml", game_toml);
    put(clone / "tools" / "codegen" / "psxzorv_cli.py", get(PSXZORV_CODEGEN_CLI));
    chmod((clone / "tools" / "codegen" / "psxzorv_cli.py").c_str(), 0755);
    const std::map<std::string, std::string> env = {
        {"DISPLAY", x.display()},
        {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "dummy"},
        {"PSXZORV_BIOS_DIR", (dir.path() / "shared").string()},
        {"ZUZ_SCRIPT", "wait:10;quit"},
        {"APPIMAGE", (bin / "psxzorv").string()},
    };
    const RunResult r = run_program(PSXZORV_SETUP_HOST, bin, clone, {}, env);
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("psxzorv-codegen: project root " + fs::canonical(clone / "project").string() + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("no product to hand over to"), std::string::npos) << r.err;
    for (const fs::path& folder : {clone, clone / "project"}) {
        for (const char* name : {"keybinds.ini", "config.ini", "rom.cfg", "disc.cfg", "bios.cfg", "input.ini"}) {
            EXPECT_FALSE(fs::exists(folder / name)) << folder / name;
        }
    }
    EXPECT_EQ(get(clone / "project" / "game.toml"), game_toml);
    EXPECT_TRUE(fs::exists(clone / "project" / "build-release" / "keybinds.ini"));
}

}  // namespace

}  // namespace setup_window_files_test
