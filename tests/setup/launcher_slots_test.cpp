// The apply step into the launcher's record: the game.toml disc roster, the loop-breaker note, the
// disc-verify wrapper, the job adapters and the toolchain slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "setup/game_toml_discs.h"
#include "setup/host_state.h"
#include "setup/launcher_slots.h"
#include "setup/toolchain.h"
#include "setup_fixtures.h"
#include "state/start_refusal_record.h"
#include "support/scratch_dir.h"

namespace launcher_slots_test {

namespace {

using namespace setup_test;
using testsupport::ScopedChdir;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

class LauncherSlots : public ::testing::Test {
protected:
    void SetUp() override {
        host_state_reset();
        psx_start_refusal_reset();
        root = dir.path() / "game";
        make_project(root);
        fs::create_directories(root / "build-release");
    }
    void TearDown() override {
        host_state_reset();
        psx_start_refusal_reset();
    }
    ZorvLauncherCGameInfo apply() {
        ZorvLauncherCGameInfo info{};
        info.disc_verify = verifier;
        ScopedChdir cd(root);
        testing::internal::CaptureStderr();
        psxzorv_codegen_host_apply(&info, &kCodegenConfig);
        stderr_text = testing::internal::GetCapturedStderr();
        return info;
    }
    void stamp(long long age) {
        put(root / ".psxzorv_last_generate", std::to_string(static_cast<long long>(std::time(nullptr)) - age) + "\n");
    }
    static int verifier(const char*, ZorvLauncherCDiscVerify* out) {
        std::strcpy(out->serial, "SLES-09846");
        std::strcpy(out->expected_serials, "SLES-09846");
        out->track_count = 2;
        out->verdict = 1;
        return 1;
    }
    ScratchDir dir{"setup-slots"};
    fs::path root;
    std::string stderr_text;
    ScopedEnv root_env{"QUARRELMOOR_THE_PROJECT_ROOT", nullptr};
    ScopedEnv build_env{"QUARRELMOOR_THE_BUILD_DIR", nullptr};
    ScopedEnv force_env{"QUARRELMOOR_THE_FORCE_SETUP", nullptr};
};

TEST(DiscRoster, OnlyTheDiscsListOfTheGameTable) {
    ScratchDir dir("setup-roster");
    const fs::path toml = dir.path() / "game.toml";
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> expected;
    } cases[] = {
        {"two relative paths over two lines",
         "title = \"x\"\n[game]\n  discs = [\"d/one.cue\",  # first\n\t\"/abs/two.cue\"]\n[other]\n",
         {"/R/d/one.cue", "/abs/two.cue"}},
        {"the list's bracket ends the reading", "[game]\ndiscs=[\"a.cue\"]\ndiscs=[\"b.cue\"]\n", {"/R/a.cue"}},
        {"a discs key in a sub-table", "[game.extra]\ndiscs = [\"a.cue\", \"b.cue\"]\n", {}},
        {"another table", "[build]\ndiscs = [\"a.cue\", \"b.cue\"]\n[game]\nname = 1\n", {}},
        {"discs before any table", "discs = [\"a.cue\", \"b.cue\"]\n", {}},
        {"a longer key", "[game]\ndiscs_extra = [\"a.cue\"]\n", {}},
        {"at most eight", "[game]\ndiscs=[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\"]\n",
         {"/R/1", "/R/2", "/R/3", "/R/4", "/R/5", "/R/6", "/R/7", "/R/8"}},
        {"an over-long path is skipped", nullptr, {"/R/short.cue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        put(toml, c.text != nullptr ? c.text
                                    : "[game]\ndiscs = [\"" + std::string(1024, 'x') + "\", \"short.cue\"]\n");
        EXPECT_EQ(read_disc_roster(toml.string(), "/R"), c.expected);
    }
}

TEST_F(LauncherSlots, ACompleteProjectGetsEverySlot) {
    make_sources(root);
    put(root / "game.toml", "[game]\ndiscs = [\"discs/one.cue\",\n  \"discs/two.cue\"]\n");
    const ZorvLauncherCGameInfo info = apply();
    EXPECT_EQ(info.setup_host, 1);
    EXPECT_EQ(info.setup_required, 0);
    EXPECT_EQ(info.sources_missing, 0);
    ASSERT_EQ(info.disc_count, 2);
    EXPECT_EQ(info.discs[0].number, 1);
    EXPECT_EQ(info.discs[1].number, 2);
    EXPECT_EQ(info.discs[1].label, nullptr);
    EXPECT_EQ(std::string(info.discs[1].default_path), (root / "discs" / "two.cue").string());
    EXPECT_NE(info.persist_discs, nullptr);
    EXPECT_NE(info.persist_setup, nullptr);
    EXPECT_EQ(info.disc_verify, host_disc_verify);
    EXPECT_NE(info.prepare_disc_progress, nullptr);
    EXPECT_NE(info.rebuild, nullptr);
    EXPECT_NE(info.pgo_optimize, nullptr);
    EXPECT_EQ(info.toolchain_ready, host_toolchain_is_ready);
    EXPECT_EQ(info.toolchain_ensure, host_ensure_toolchain_with_progress);
    EXPECT_EQ(info.auto_rebuild, 1);
    EXPECT_EQ(info.restart_after_build, 1);
    EXPECT_STREQ(info.prepare_label, "Generate & rebuild…");
    EXPECT_STREQ(info.prepare_note, kCodegenConfig.generate_help);
    EXPECT_STREQ(info.generate_label, "Generate BIOS + game C & rebuild");
}

TEST_F(LauncherSlots, OneDiscGivesNoRosterAndNoBuildFolderNoRebuild) {
    put(root / "game.toml", "[game]\ndiscs = [\"discs/one.cue\"]\n");
    const std::string too_long(1200, 'b');
    build_env.set(too_long.c_str());
    const ZorvLauncherCGameInfo info = apply();
    EXPECT_EQ(info.disc_count, 0);
    EXPECT_EQ(info.discs, nullptr);
    EXPECT_EQ(info.persist_discs, nullptr);
    EXPECT_EQ(info.rebuild, nullptr);
    EXPECT_EQ(info.toolchain_ready, nullptr);
    EXPECT_STREQ(info.prepare_label, "Generate sources…");
    EXPECT_STREQ(info.sources_ready_text, "Sources generated. Rebuild manually, then relaunch.");
    EXPECT_STREQ(info.prepare_note, kCodegenConfig.generate_help_no_build);
    EXPECT_EQ(info.setup_required, 1) << "no generated sources yet";
}

TEST_F(LauncherSlots, ARecentGenerateThatLeftSourcesMissingExplainsTheLoop) {
    put(root / "generated" / "SLUS_000.00_dispatch.c", "/* another title */\n");
    struct Case {
        const char* name;
        long long age;
        bool forced;
        bool note;
    } cases[] = {
        {"ten minutes ago", 600, false, true},
        {"older than six hours", 21601, false, false},
        {"in the future", -600, false, false},
        {"forced setup", 600, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stamp(c.age);
        force_env.set(c.forced ? "1" : nullptr);
        const ZorvLauncherCGameInfo info = apply();
        EXPECT_EQ(info.setup_required, 1);
        const std::string note = info.prepare_note;
        if (!c.note) {
            EXPECT_EQ(note, kCodegenConfig.generate_help);
            continue;
        }
        EXPECT_EQ(note,
                  "A Generate completed here recently, yet the launcher still cannot find "
                  "generated/SLES_098.46_dispatch.c and the BIOS backends under psxzorv/generated/. generated/ "
                  "contains: SLUS_000.00_dispatch.c. Running Generate again will very likely loop — please report "
                  "this to the port maintainer: the project's boot-EXE names disagree.");
        EXPECT_NE(stderr_text.find("psxzorv-codegen: A Generate completed"), std::string::npos);
    }
}

TEST_F(LauncherSlots, TheNoteForAMissingBiosBackendAndTheStampRemovedOnceComplete) {
    make_sources(root);
    fs::remove(root / "psxzorv" / "generated" / "OpenBIOS_full.c");
    stamp(60);
    ZorvLauncherCGameInfo info = apply();
    const std::string note = info.prepare_note;
    EXPECT_NE(note.find("cannot find the BIOS backends under psxzorv/generated/. generated/ contains: "
                        "SLES_098.46_dispatch.c. Running"),
              std::string::npos)
        << note;
    EXPECT_NE(note.find("no BIOS backend, which normally means"), std::string::npos) << note;
    make_sources(root);
    info = apply();
    EXPECT_EQ(info.setup_required, 0);
    EXPECT_FALSE(fs::exists(root / ".psxzorv_last_generate"));
}

TEST_F(LauncherSlots, ForcedSetupWithoutAProjectStillAsksForSetup) {
    fs::remove(root / "game.toml");
    force_env.set("1");
    ZorvLauncherCGameInfo info = apply();
    EXPECT_EQ(info.setup_host, 1);
    EXPECT_EQ(info.setup_required, 1);
    EXPECT_EQ(info.sources_missing, 1);
    EXPECT_EQ(info.prepare_disc_progress, nullptr);
    force_env.set("0");
    info = apply();
    EXPECT_EQ(info.setup_required, 0);
}

TEST_F(LauncherSlots, ARefusedDiscBecomesVerdictThreeUntilAnotherPathIsChecked) {
    const ZorvLauncherCGameInfo info = apply();
    g_host.refused_disc = "C:/discs/game.cue";
    ZorvLauncherCDiscVerify out{};
    EXPECT_EQ(info.disc_verify("C:\\discs\\game.cue", &out), 1);
    EXPECT_EQ(out.verdict, 3);
    char status[512] = {};
    psx_start_launcher_status_json(status, sizeof status);
    EXPECT_NE(std::string(status).find("verdict=refused serial=SLES-09846 expected=SLES-09846 tracks=2; setup "
                                       "refused the selected disc"),
              std::string::npos)
        << status;
    out = {};
    EXPECT_EQ(info.disc_verify("/discs/other.cue", &out), 1);
    EXPECT_EQ(out.verdict, 1);
    EXPECT_EQ(g_host.refused_disc, "");
}

struct LauncherProgressLog {
    std::vector<std::pair<std::string, float>> calls;
    static int record(void* job, const char* message, float fraction) {
        static_cast<LauncherProgressLog*>(job)->calls.emplace_back(message != nullptr ? message : "", fraction);
        return 0;
    }
};

TEST_F(LauncherSlots, JobSlotsCarryProgressResultAndError) {
    put(root / "psxzorv" / "psxzorv_cli.py",
        "print('{\"event\":\"phase\",\"phase\":\"extract\",\"pct\":0.5}', flush=True)\n");
    const ZorvLauncherCGameInfo info = apply();
    g_host.bios_choice_recorded = true;
    ScopedChdir cd(root);
    LauncherProgressLog log;
    char out[64] = "x";
    char error[32] = "x";
    testing::internal::CaptureStderr();
    EXPECT_EQ(info.prepare_disc_progress("/d/game.cue", out, sizeof out, error, sizeof error,
                                         LauncherProgressLog::record, &log),
              1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out, "/d/game.cue");
    EXPECT_STREQ(error, "");
    EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), std::make_pair(std::string("extract"), 0.5f)),
              log.calls.end());
    EXPECT_EQ(info.prepare_disc_progress("", out, sizeof out, error, 8, nullptr, nullptr), 0);
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(error, "No disc") << "cut to the caller's buffer";
}

TEST_F(LauncherSlots, ToolchainSlots) {
    char error[256] = "x";
    EXPECT_EQ(host_toolchain_is_ready(), 0) << "no project root";
    EXPECT_EQ(host_ensure_toolchain_with_progress(0, nullptr, error, sizeof error, nullptr, nullptr), 0);
    EXPECT_STREQ(error, "Project root is not available.");
    g_host.project_root = root.string();
    g_host.toolchain_note = "old note";
    const fs::path empty_bin = dir.path() / "empty-bin";
    fs::create_directories(empty_bin);
    {
        ScopedEnv path("PATH", empty_bin.c_str());
        EXPECT_EQ(host_toolchain_is_ready(), 0);
        EXPECT_EQ(host_toolchain_repair_note(), nullptr) << "the readiness check clears the note";
        LauncherProgressLog log;
        EXPECT_EQ(host_ensure_toolchain_with_progress(1, "ignored.zip", error, sizeof error,
                                                      LauncherProgressLog::record, &log),
                  0);
        EXPECT_STREQ(error,
                     "Native build tools are missing. Install CMake, Ninja, Python 3, and C/C++ compilers with your "
                     "package manager, then check tools again.");
        ASSERT_EQ(log.calls.size(), 1u);
        EXPECT_EQ(log.calls[0], std::make_pair(std::string("Checking native build tools…"), 0.02f));
    }
    g_host.toolchain_note = "install a compiler";
    EXPECT_STREQ(host_toolchain_repair_note(), "install a compiler");
    char current[8] = "1.0", latest[8] = "2.0";
    EXPECT_EQ(host_toolchain_update_available(current, sizeof current, latest, sizeof latest), 0);
    EXPECT_STREQ(current, "");
    EXPECT_STREQ(latest, "");
}

}  // namespace

}  // namespace launcher_slots_test
