// Names planted by another user where the product writes: headless runs of the demo disc replace a
// FIFO or another user's link at a report's name instead of waiting on it or writing through it,
// send the reports to the data folder when the working folder is open to others, say so at start,
// and save a state over another user's link in the card folder without touching where it leads.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"

namespace planted_names_product_test {

namespace {

namespace fs = std::filesystem;

// A user id no account of the test machine holds; root can give a planted link to it.
constexpr uid_t kOtherUid = 54321;
// Once the guest program has returned the run ends in moments; a run still there after this long
// waits on something and never ends by itself.
constexpr std::chrono::seconds kEndAfterReturn{60};

const std::vector<std::string> kDemoArgs = {"--headless", "--disc", std::string(PSXZORV_DEMO_DIR) + "/demo.cue"};

bool is_regular_file_at(const fs::path& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_planted_fifo(const fs::path& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Plants another user's link `at` to the player's file `to`.
void plant_link(const fs::path& to, const fs::path& at) {
    fs::create_symlink(to, at);
    ASSERT_EQ(lchown(at.c_str(), kOtherUid, kOtherUid), 0);
}

// Runs the demo to its end; false (the run killed) when it does not end once the guest returned.
bool run_demo_to_end(const TempFolder& folder, const fs::path& cwd, RunResult* result) {
    ProgramRun run(PSXZORV_PROGRAM, folder.path(), cwd, kDemoArgs);
    if (!run.wait_for_error("tty: openbios: program returned 00000000\n") || !run.wait_for_end(kEndAfterReturn)) {
        run.send(SIGKILL);
        *result = run.finish();
        return false;
    }
    *result = run.finish();
    return true;
}

void expect_json_file(const fs::path& path) {
    EXPECT_TRUE(is_regular_file_at(path)) << path;
    EXPECT_TRUE(nlohmann::json::accept(read_file(path))) << path;
}

// The product installed in `folder` with its open BIOS, and a file of the player's in `home` for
// planted links to lead to.
class PlantedNamesProduct : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "the demo disc was not built (no cross compiler)";
        write_file(folder / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        write_file(home / "notes.txt", "the player's notes");
    }
    TempFolder folder;
    TempFolder home;
};

TEST_F(PlantedNamesProduct, ReportsReplaceAFifoAndAnotherUsersLinkAtTheirNames) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a planted link to another user";
    ASSERT_EQ(mkfifo((folder / "psx_last_run_report.json").c_str(), 0644), 0);
    plant_link(home / "notes.txt", folder / "psx_cps_exit_trace.json");

    RunResult r;
    ASSERT_TRUE(run_demo_to_end(folder, folder.path(), &r)) << "the exit waited on a planted name\n" << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err.find("psxzorv: warning: the working folder"), std::string::npos) << r.err;
    expect_json_file(folder / "psx_last_run_report.json");
    expect_json_file(folder / "psx_cps_exit_trace.json");
    EXPECT_EQ(read_file(home / "notes.txt"), "the player's notes");
}

TEST_F(PlantedNamesProduct, AWorkingFolderOpenToEveryUserSendsTheReportsToTheDataFolder) {
    TempFolder working;
    fs::permissions(working.path(), fs::perms::all);
    ASSERT_EQ(mkfifo((working / "psx_last_run_report.json").c_str(), 0644), 0);

    RunResult r;
    ASSERT_TRUE(run_demo_to_end(folder, working.path(), &r)) << "the exit waited on a planted name\n" << r.err;
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string line = "psxzorv: warning: the working folder is not safe: " + working.path().string() +
                             " is writable by every user; the run's reports go to " + folder.path().string() + "\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
    expect_json_file(folder / "psx_last_run_report.json");
    expect_json_file(folder / "psx_cps_exit_trace.json");
    EXPECT_TRUE(is_planted_fifo(working / "psx_last_run_report.json"));
    EXPECT_FALSE(fs::exists(working / "psx_cps_exit_trace.json"));
}

// The card folder's file of `slot`, found below `folder`; empty when there is none.
fs::path slot_file(const TempFolder& folder, int slot) {
    char ending[24];
    std::snprintf(ending, sizeof ending, "_slot%02d.pst", slot);
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name.size() > std::strlen(ending) && name.ends_with(ending)) return entry.path();
    }
    return {};
}

TEST_F(PlantedNamesProduct, ASaveOverAnotherUsersLinkInAnOpenDataFolderLeavesWhereItLeads) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a planted link to another user";
    // The program stays in a folder of the player's own (its BIOS would not be taken from an open
    // one); the data folder it is given is open to every user.
    TempFolder data;
    fs::permissions(data.path(), fs::perms::all);
    const int port = free_loopback_port();
    std::vector<std::string> args = kDemoArgs;
    args.insert(args.end(), {"--data-dir", data.path().string(), "--debug-port", std::to_string(port)});
    ProgramRun run(PSXZORV_PROGRAM, folder.path(), folder.path(), args, {{"PSX_DEBUG_SERVER", "1"}});
    ASSERT_TRUE(run.wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port)))
        << run.finish().err;
    const std::string said = "psxzorv: warning: the data folder is not safe: " + data.path().string() +
                             " is writable by every user, so another user can change the settings, memory cards "
                             "and save states kept there\n";
    EXPECT_TRUE(run.wait_for_error(said, std::chrono::seconds(30)));

    // A first save shows where the slots go; another user then plants slot 5's name there.
    auto save = [&](int slot) {
        const size_t from = run.error_read();
        const std::string reply =
            debug_exchange(port, "{\"cmd\":\"savestate\",\"op\":\"save\",\"slot\":" + std::to_string(slot) + "}\n");
        return reply.find("\"ok\":true") != std::string::npos &&
               run.wait_for_error_from(from, "savestate: SAVED slot " + std::to_string(slot) + " @ pc=");
    };
    ASSERT_TRUE(save(4)) << run.finish().err;
    const fs::path slot4 = slot_file(data, 4);
    ASSERT_FALSE(slot4.empty());
    std::string name = slot4.filename().string();
    name.replace(name.size() - 6, 2, "05");
    const fs::path slot5 = slot4.parent_path() / name;
    plant_link(home / "notes.txt", slot5);
    ASSERT_TRUE(save(5)) << run.finish().err;

    EXPECT_TRUE(is_regular_file_at(slot5));
    EXPECT_EQ(read_file(slot5).substr(0, 4), read_file(slot4).substr(0, 4));
    EXPECT_EQ(read_file(home / "notes.txt"), "the player's notes");
    run.send(SIGTERM);
    EXPECT_EQ(run.finish().exit_status, 0);
}

}  // namespace

}  // namespace planted_names_product_test
