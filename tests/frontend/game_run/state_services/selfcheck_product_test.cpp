// The built product runs the determinism self-check headless over a disc whose program folds the
// pad into RAM every vertical blank, with the button masher on and the fault injected. The first
// window opens at frame boundary 900 (no setting moves it), snapshots the running guest, records
// four frames of mashed input and re-simulates them from the snapshot: every re-simulated frame
// matches the recording and the warm pass, and the injected fault is the one cold "ram" mismatch
// at index 2.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "support/guest_disc.h"

namespace selfcheck_product_test {

namespace {

namespace fs = std::filesystem;

// The first window ends about 930 frames into the run (some 25 s of an interpreted guest); the
// limit leaves room for a loaded machine.
constexpr std::chrono::seconds kWindowLimit{420};

// The title's entry marks the game as started, which a window waits for.
void write_title(const fs::path& folder) {
    write_file(folder / "game.toml",
               "[game]\nname = \"Pad Fold\"\nid = \"SLUS-00001\"\nexe = \"SLUS_000.01\"\nload_address = \"80010000\"\n"
               "entry_pc = \"80010000\"\ntext_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n");
}

TEST(SelfcheckProduct, AWindowOverARunningGuestReplaysTheMashedInputExactly) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    TempFolder install;
    write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
    const std::string iso = (install.path() / "padfold.iso").string();
    ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "padfold", "SLUS_000.01", "PADFOLD"));
    write_title(install.path());
    ProgramRun run(PSXZORV_PROGRAM, install.path(), install.path(), {"--headless", "--disc", iso},
                   {{"PSX_DEV_INPUT", "1"},
                    {"PSX_RB_SELFCHECK", "1"},
                    {"PSX_RB_SELFCHECK_SPAN", "4"},
                    {"PSX_RB_SELFCHECK_MASH", "1"},
                    {"PSX_RB_SELFCHECK_FAULT", "1"}});
    // The end of the first window's report line: passed or failed, the rest comes with the end.
    const bool reported = run.wait_for_error(" (pass=", kWindowLimit);
    run.send(SIGTERM);
    const RunResult& r = run.finish();
    ASSERT_TRUE(reported) << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string& err = r.err;
    EXPECT_NE(err.find("psxzorv: selfcheck enabled interval=600 span=4 fault=1 prime=1 mash=1 rate=75 seed=12648430\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("psxzorv: selfcheck win#1 snap boundary=900 pc=0x8001"), std::string::npos) << err;
    EXPECT_NE(err.find("psxzorv: selfcheck win#1 ambient-prime done"), std::string::npos) << err;
    EXPECT_NE(err.find("psxzorv: selfcheck win#1 fault injected idx=2\n"), std::string::npos) << err;
    EXPECT_NE(err.find("psxzorv: selfcheck win#1 COLD idx=2 parts=ram raw_pc="), std::string::npos) << err;
    EXPECT_NE(err.find("psxzorv: selfcheck win#1 replay#3 begin pc=0x8001"), std::string::npos) << err;
    EXPECT_EQ(err.find("post_load MISMATCH"), std::string::npos) << err;
    EXPECT_EQ(err.find("DIVERGE"), std::string::npos) << err;
    EXPECT_EQ(err.find("aborted"), std::string::npos) << err;
    const std::string pass =
        "psxzorv: selfcheck win#1 PASS warm-resim(#2vs#3) 4/4; cold(#1vs#2) mismatched=1/4; restore-drift 0/4 "
        "(pass=1 fail=0) mash_edges=";
    const size_t at = err.find(pass);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_GT(std::stoul(err.substr(at + pass.size())), 0ul) << "the masher pressed buttons in the headless run";
}

}  // namespace

}  // namespace selfcheck_product_test
