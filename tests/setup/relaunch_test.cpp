// The relaunch after a rebuild, run in a forked child since it replaces or ends the process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "setup/codegen_relaunch.h"
#include "setup/host_state.h"
#include "setup_fixtures.h"
#include "support/scratch_dir.h"

namespace relaunch_test {

namespace {

using namespace setup_test;
using testsupport::ScopedChdir;
using testsupport::ScratchDir;

class Relaunch : public ::testing::Test {
protected:
    void SetUp() override {
        host_state_reset();
        root = dir.path() / "game";
        make_project(root);
        work = dir.path() / "work";
        fs::create_directories(work);
        product = root / "build-release" / "psxzorv";
        // The stand-in product records its arguments and its working folder.
        put(product, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\npwd >> \"$0.args\"\n");
        chmod(product.c_str(), 0755);
    }
    void TearDown() override { host_state_reset(); }
    // Runs `body` in a child with stderr in a file; returns its exit status.
    template <typename Body>
    int in_child(Body body) {
        const std::string log = (dir.path() / "stderr.txt").string();
        const pid_t pid = fork();
        if (pid == 0) {
            std::freopen(log.c_str(), "w", stderr);
            body();
            _exit(99);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        child_stderr = get(log);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ScratchDir dir{"setup-relaunch"};
    fs::path root, work, product;
    std::string child_stderr;
};

TEST_F(Relaunch, NoRecordedProgramEndsWithStatusOne) {
    EXPECT_EQ(in_child([] { psxzorv_codegen_host_relaunch_or_exit("/d/game.cue"); }), 1);
    EXPECT_EQ(child_stderr, "psxzorv-codegen: relaunch requested but no path\n");
}

TEST_F(Relaunch, TheRebuiltProductStartsInTheProjectWithTheLauncherAndTheDisc) {
    g_host.project_root = root.string();
    g_host.product_exe = product.string();
    g_host.bios_choice_recorded = true;  // the open BIOS was chosen in the launcher
    put(root / "bios.cfg", "/old/SCPH5552.BIN\n");
    put(root / "build-release" / "bios.cfg", "/old/SCPH5552.BIN\n");
    put(root / "settings.toml", "volume = 3\n");
    ScopedChdir cd(work);
    EXPECT_EQ(in_child([this] { relaunch_program(product.string(), "/d/game.cue"); }), 0);
    EXPECT_EQ(get(product.string() + ".args"), "--launcher\n" + root.string() + "\n");
    EXPECT_NE(child_stderr.find("psxzorv-codegen: relaunching " + product.string()), std::string::npos);
    for (const fs::path& place : {root, root / "build-release"}) {
        EXPECT_EQ(get(place / "disc.cfg"), "/d/game.cue\n") << place;
        EXPECT_FALSE(fs::exists(place / "bios.cfg")) << place;
    }
    EXPECT_FALSE(fs::exists(work / "disc.cfg")) << "nothing in the folder the host was started from";
    EXPECT_EQ(get(root / "build-release" / "settings.toml"), "volume = 3\n");
}

TEST_F(Relaunch, AProgramThatCannotStartEndsWithStatusOne) {
    const std::string missing = (root / "build-release" / "gone").string();
    EXPECT_EQ(in_child([&missing] { relaunch_program(missing, nullptr); }), 1);
    EXPECT_NE(child_stderr.find("psxzorv-codegen: execv failed: "), std::string::npos) << child_stderr;
}

}  // namespace

}  // namespace relaunch_test
