// The built product records a headless session of a disc whose program folds the pad into RAM
// every vertical blank (from power-on, scripted test input, 200 frames) and plays it back from the
// command line: in sync with the same end state; one changed input byte diverges at the next digest.
// PSX_DEV_INPUT connects port 1's pad in the headless runs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "frontend/program_runner.h"
#include "support/guest_disc.h"

namespace product_replay_test {

namespace {

namespace fs = std::filesystem;

// The value after "key=" on the first line of `text` that starts with `prefix`, up to a blank.
std::string field(const std::string& text, const std::string& prefix, const std::string& key) {
    const size_t line = text.find(prefix);
    if (line == std::string::npos) return "";
    const size_t at = text.find(key + "=", line);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 1;
    return text.substr(start, text.find_first_of(" \n", start) - start);
}

class ProductReplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        write_file(install.path() / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        iso = (install.path() / "padfold.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install.path(), iso, "padfold", "SLUS_000.01", "PADFOLD"));
    }
    RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
        std::vector<std::string> all{"--headless", "--disc", iso};
        all.insert(all.end(), args.begin(), args.end());
        return run_program(PSXZORV_PROGRAM, install.path(), install.path(), all, env);
    }
    // Records 200 frames of scripted input from power-on; the replay's path.
    std::string record() {
        const RunResult r = run({}, {{"PSX_DEV_INPUT", "1"},
                                     {"PSX_REPLAY_RECORD_BOOT", "1"},
                                     {"PSX_REPLAY_RECORD_FRAMES", "200"},
                                     {"PSX_REPLAY_EXIT_AT_END", "1"},
                                     {"PSX_REPLAY_TEST_INPUT_SEED", "20261216"}});
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
        const std::string path = field(r.out, "replay_recording: ", "path");
        EXPECT_EQ(field(r.out, "replay_recording: ", "power_on"), "1") << r.out;
        EXPECT_EQ(field(r.out, "replay_recorded: ", "path"), path) << r.out;
        EXPECT_EQ(field(r.out, "replay_recorded: ", "frames"), "200") << r.out;
        return path;
    }
    RunResult play(const std::string& path, const std::string& verdict) {
        return run({"--replay", path, "--replay-verdict", verdict, "--replay-fast"}, {{"PSX_DEV_INPUT", "1"}, {"PSX_REPLAY_EXIT_AT_END", "1"}});
    }
    TempFolder install;
    std::string iso;
};

TEST_F(ProductReplay, ARecordedSessionReplaysInSyncFromTheCommandLine) {
    const std::string path = record();
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find("/replays/"), std::string::npos) << path;

    const std::string verdict = (install.path() / "verdict.json").string();
    const RunResult r = play(path, verdict);
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(field(r.out, "replay_playing: ", "frames"), "200") << r.out;
    EXPECT_EQ(field(r.out, "replay_end: ", "result"), "in_sync") << r.out;
    EXPECT_EQ(field(r.out, "replay_end: ", "differing_pages"), "0") << r.out;
    EXPECT_EQ(field(r.out, "replay_end: ", "cycle"), field(r.out, "replay_end: ", "recorded_cycle")) << r.out;
    EXPECT_EQ(field(r.out, "replay_end: ", "first_divergence"), "-1") << r.out;
    EXPECT_EQ(r.out.find("replay_diverged:"), std::string::npos) << r.out;
    const std::string json = read_file(verdict);
    EXPECT_NE(json.find("\"result\": \"in_sync\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"frames_played\": 200"), std::string::npos) << json;
}

TEST_F(ProductReplay, OneChangedInputByteDivergesAtTheRightFrame) {
    const std::string path = record();
    ASSERT_FALSE(path.empty());
    std::string bytes = read_file(path);
    // Frame 130's button word: 4 bytes into its 12-byte record at the end of the file.
    ASSERT_GT(bytes.size(), size_t(200 - 130 + 1) * 12);
    const size_t at = bytes.size() - size_t(200 - 130 + 1) * 12 + 4;
    bytes[at] = char(bytes[at] ^ 0x40);
    const std::string changed = (install.path() / "changed.psxrpl").string();
    write_file(changed, bytes);

    const std::string verdict = (install.path() / "verdict.json").string();
    const RunResult r = play(changed, verdict);
    EXPECT_EQ(r.exit_status, 3) << r.out << r.err;
    EXPECT_EQ(field(r.out, "replay_diverged: ", "frame"), "180") << r.out;
    EXPECT_EQ(field(r.out, "replay_end: ", "result"), "out_of_sync") << r.out;
    EXPECT_NE(read_file(verdict).find("\"first_divergence_frame\": 180,"), std::string::npos) << read_file(verdict);
}

}  // namespace

}  // namespace product_replay_test
