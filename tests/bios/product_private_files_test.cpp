// What a run of the demo disc leaves in its folders: nothing another user may write whatever the
// umask, and every player's file still there, however much its name looks like a temporary's.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "support/child_process.h"

namespace product_private_files_test {

namespace {

namespace fs = std::filesystem;

class ProductFiles : public ::testing::Test {
protected:
    void SetUp() override { write_file(install / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS)); }
    RunResult run_demo(mode_t mask) {
        const mode_t before = umask(mask);
        const RunResult r = run_program(PSXZORV_PROGRAM, install.path(), install.path(),
                                        {"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.cue",
                                         "--data-dir", (install / "data").string()});
        umask(before);
        return r;
    }
    TempFolder install;
};

// Under umask 000 every file and folder the run makes (the data folder, its mod state, digest
// cache, savestate marker, cards, the reports beside the program) is writable by its user alone.
TEST_F(ProductFiles, UnderAnOpenUmaskNothingTheRunMakesIsWritableByOthers) {
    const std::set<fs::path> ours = {install / "bios", install / "bios" / "openbios.bin", install / "psxzorv"};
    const RunResult r = run_demo(0);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    std::vector<std::string> made;
    for (const auto& e : fs::recursive_directory_iterator(install.path())) {
        if (ours.count(e.path()) != 0) continue;
        struct stat st;
        ASSERT_EQ(lstat(e.path().c_str(), &st), 0) << e.path();
        made.push_back(fs::relative(e.path(), install.path()).string());
        EXPECT_EQ(st.st_mode & 022, 0u) << made.back() << " has mode " << std::oct << (st.st_mode & 07777);
    }
    for (const char* name : {"data/mods", "data/mods/state.toml", "data/disc_digests.tsv", "data/.pst_bios_isolated",
                             "data/card1.mcd"}) {
        EXPECT_NE(std::find(made.begin(), made.end(), name), made.end()) << name << " was not made";
    }
}

// The start sweeps the card folder of the temporaries that ended runs of this program left, and
// nothing else: the player's own files in the same forms stay.
TEST_F(ProductFiles, TheStartRemovesOnlyItsOwnStaleTemporaries) {
    const std::string dead = std::to_string(testsupport::ended_pid());
    const std::vector<std::string> players = {"thesis." + dead + ".tmp", "photos.tmp." + dead + ".1",
                                              "thesis.2023.tmp", "photos.tmp.77777.1"};
    const std::vector<std::string> stale = {
        "card1.mcd.psxzorv-" + dead + ".tmp",
        "card2.mcd.psxzorv-" + dead + "-2.tmp",
        "card1.mcd.tmp." + dead + ".3",  // an earlier version's card temporary
    };
    for (const std::string& name : players) write_file(install / "data" / name, "the player's " + name);
    for (const std::string& name : stale) write_file(install / "data" / name, "half a card");
    const RunResult r = run_demo(022);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    for (const std::string& name : players) EXPECT_EQ(read_file(install / "data" / name), "the player's " + name);
    for (const std::string& name : stale) EXPECT_FALSE(fs::exists(install / "data" / name)) << name;
    EXPECT_TRUE(fs::exists(install / "data" / "card1.mcd"));
}

}  // namespace

}  // namespace product_private_files_test
