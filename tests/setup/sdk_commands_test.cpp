// The host side of the SDK commands: the JSON-lines progress, the error texts, the exit statuses
// and the command lines it builds.
#include <gtest/gtest.h>

#include "runtime/env_switch.h"
#include "setup/host_state.h"
#include "setup/sdk_commands.h"
#include "setup/sidecars.h"
#include "setup_fixtures.h"
#include "support/scratch_dir.h"

namespace sdk_commands_test {

namespace {

using namespace setup_test;
using testsupport::ScopedChdir;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

struct Progress {
    std::vector<std::pair<std::string, float>> calls;
    static void record(void* caller, const char* message, float fraction) {
        static_cast<Progress*>(caller)->calls.emplace_back(message != nullptr ? message : "", fraction);
    }
};

class SdkCommands : public ::testing::Test {
protected:
    void SetUp() override { host_state_reset(); }
    void TearDown() override { host_state_reset(); }
    // Runs a shell fixture printing `output` and ending with `tail`.
    bool run(const std::string& output, const std::string& tail, std::string* error, Progress* progress = nullptr) {
        put(dir.path() / "tool.sh", "cat <<'OUT'\n" + output + "OUT\n" + tail + "\n");
        return run_cli_posix({"sh", (dir.path() / "tool.sh").string()}, progress ? Progress::record : nullptr,
                             progress, error, "psxzorv rebuild");
    }
    ScratchDir dir{"setup-sdk"};
};

TEST_F(SdkCommands, EventsBecomeProgress) {
    Progress progress;
    std::string error;
    ASSERT_TRUE(run("{\"event\":\"phase\",\"phase\":\"configure\",\"pct\": 0.4}\n"
                    "{\"event\":\"phase\",\"message\":\"Only a message\"}\n"
                    "{\"event\":\"log\",\"message\":\"a log line\"}\n"
                    "{\"event\": \"phase\",\"message\":\"not compact\",\"pct\":0.9}\n"
                    "plain text\n\n",
                    "exit 0", &error, &progress));
    const std::vector<std::pair<std::string, float>> expected = {
        {"configure", 0.4f}, {"Only a message", -1.0f}, {"a log line", -1.0f}};
    EXPECT_EQ(progress.calls, expected);
    EXPECT_EQ(g_host.last_exit_status, 0);
}

TEST_F(SdkCommands, FailureTextsFromTheLastErrorLine) {
    struct Case {
        const char* output;
        const char* tail;
        const char* error;
        int status;
        bool refused;
    } cases[] = {
        {"Traceback (most recent call last):\n  File \"x.py\"\nstill going\n", "exit 1",
         "psxzorv rebuild failed (exit 1): Traceback (most recent call last):", 1, false},
        {"all quiet\n", "exit 5", "psxzorv rebuild failed (exit 5): all quiet", 5, false},
        {"", "exit 4", "psxzorv rebuild failed (exit 4).", 4, false},
        {"{\"event\":\"error\",\"message\":\"not a PlayStation disc\",\"refused_given_disc\":true}\nbye\n", "exit 3",
         "Disc verification failed: not a PlayStation disc", 3, true},
        {"", "exit 3", "Disc verification failed (wrong dump).", 3, false},
        {"{\"event\":\"phase\",\"message\":\"Building\",\"pct\":0.5}\n", "kill -9 $$",
         "psxzorv rebuild failed (exit 1): Building", 1, false},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(run(c.output, c.tail, &error)) << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(g_host.last_exit_status, c.status) << c.error;
        EXPECT_EQ(g_host.disc_refused, c.refused) << c.error;
    }
}

TEST_F(SdkCommands, ALongMessageIsCutAtAWholeCharacter) {
    const std::string text = std::string(478, 'a') + "\xC3\xA9" + std::string(20, 'b');
    std::string error;
    EXPECT_FALSE(run(text + " failed\n", "exit 1", &error));
    EXPECT_EQ(error, "psxzorv rebuild failed (exit 1): " + std::string(478, 'a'));
}

TEST_F(SdkCommands, TheResultEventNamesTheToolchain) {
    ScopedEnv toolchain("PSXZORV_TOOLCHAIN_DIR", "/old");
    fs::create_directories(dir.path() / "tc" / "bin");
    std::string error;
    ASSERT_TRUE(run("{\"event\":\"result\",\"toolchain_bin\":\"" + (dir.path() / "tc" / "bin").string() + "\"}\n",
                    "exit 0", &error));
    EXPECT_EQ(g_host.sdk_toolchain_bin, (dir.path() / "tc" / "bin").string());
    EXPECT_EQ(env_switch_string("PSXZORV_TOOLCHAIN_DIR"), (dir.path() / "tc").string());
}

TEST_F(SdkCommands, AProgramThatCannotStart) {
    std::string error;
    EXPECT_FALSE(run_cli_posix({(dir.path() / "absent").string()}, nullptr, nullptr, &error, "psxzorv generate"));
    EXPECT_EQ(error, "Failed to spawn psxzorv generate: No such file or directory");
}

TEST(JsonGetString, Escapes) {
    struct Case {
        const char* line;
        const char* value;
    } cases[] = {
        {R"({"message":"caf\u00e9"})", "caf\xC3\xA9"},
        {R"({"message":"\uD83D\uDE00"})", "\xF0\x9F\x98\x80"},
        {R"({"message":"x\uDC00y"})", "x?y"},
        {R"({"message":"a\u12zb"})", "au12zb"},
        {R"({"message":"tab\there \"quoted\" back\\slash"})", "tab here \"quoted\" back\\slash"},
        {"{\"message\":\"ctl\x01x\"}", "ctl x"},
        {R"({"message":"unterminated)", "unterminated"},
        {R"({"message": "spaced"})", ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(json_get_string(c.line, "message", &out, 480), c.value[0] != 0) << c.line;
        EXPECT_EQ(out, c.value) << c.line;
    }
    std::string out;
    json_get_string(R"({"message":"abc\u00e9"})", "message", &out, 5);
    EXPECT_EQ(out, "abc") << "a character that does not fit is left out";
}

// A fake SDK tool that records its arguments, one per line, and succeeds.
class GenerateCommand : public SdkCommands {
protected:
    void SetUp() override {
        SdkCommands::SetUp();
        root = dir.path() / "game";
        make_project(root, "import sys\nopen(sys.argv[0] + '.args', 'w').write('\\n'.join(sys.argv[1:]))\n");
        work = dir.path() / "work";
        fs::create_directories(work);
        g_host.config = &kCodegenConfig;
        g_host.project_root = root.string();
        g_host.cli_path = (root / "psxzorv" / "psxzorv_cli.py").string();
        g_host.config_path = (root / "game.toml").string();
        g_host.tools_available = true;
    }
    std::string args() const { return get(root / "psxzorv" / "psxzorv_cli.py.args"); }
    fs::path root, work;
    ScopedEnv shared{"PSXZORV_BIOS_DIR", nullptr};
};

TEST_F(GenerateCommand, AStagedBiosIsPassedWithItsStem) {
    ScopedChdir cd(work);
    put(work / "dump.bin", "x");
    g_host.staged_bios = (work / "dump.bin").string();
    std::string out, error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(host_prepare_generate("/d/game.cue", &out, &error, nullptr, nullptr)) << error;
    testing::internal::GetCapturedStderr();
    const std::string bios = fs::canonical(work / "dump.bin").string();
    EXPECT_EQ(args(), "generate\n--project-root\n" + root.string() + "\n--config\n" + (root / "game.toml").string() +
                          "\n--disc\n/d/game.cue\n--bios\n" + bios +
                          "\n--bios-stem\nSCPH5552\n--gen-marker\nSLES_098.46_dispatch.c\n--json-progress");
    EXPECT_EQ(out, "/d/game.cue");
    EXPECT_TRUE(fs::exists(root / ".psxzorv_last_generate"));
    EXPECT_EQ(get(root / "bios.cfg"), bios + "\n");
}

TEST_F(GenerateCommand, TheOpenBiosChosenInThisProcessPassesNoBiosOption) {
    ScopedChdir cd(work);
    g_host.bios_choice_recorded = true;
    put(root / "bios" / "SCPH5552.BIN", forged_bios(0xD786F0B9u));
    std::string out, error;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(host_prepare_generate("/d/game.cue", &out, &error, nullptr, nullptr)) << error;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("bios=(OpenBIOS)"), std::string::npos);
    EXPECT_EQ(args().find("--bios"), std::string::npos) << args();
}

TEST_F(GenerateCommand, ARefusedDiscIsRememberedUntilAGenerateSucceeds) {
    put(root / "psxzorv" / "psxzorv_cli.py",
        "import sys\nprint('{\"event\":\"error\",\"message\":\"wrong disc\",\"refused_given_disc\":true}')\nsys.exit(3)\n");
    ScopedChdir cd(work);
    g_host.bios_choice_recorded = true;
    std::string out, error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host_prepare_generate("/d/other.cue", &out, &error, nullptr, nullptr));
    EXPECT_EQ(error, "Disc verification failed: wrong disc");
    EXPECT_EQ(g_host.refused_disc, "/d/other.cue");
    put(root / "psxzorv" / "psxzorv_cli.py", "pass\n");
    EXPECT_TRUE(host_prepare_generate("/d/other.cue", &out, &error, nullptr, nullptr));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_host.refused_disc, "");
}

TEST_F(GenerateCommand, TheBootDiscOfARecordedSetKeepsTheSetInDiscCfg) {
    ScopedChdir cd(work);
    struct Case {
        std::vector<const char*> set;
        const char* disc;
        std::string disc_cfg;
    } cases[] = {
        {{"/d/one.cue", "/d/two.cue"}, "/d/one.cue", "/d/one.cue\n/d/two.cue\n"},
        {{"/d/one.cue", "/d/two.cue"}, "/d/other.cue", "/d/other.cue\n"},
        {{"/d/one.cue"}, "/d/one.cue", "/d/one.cue\n"},
    };
    for (const Case& c : cases) {
        g_host.bios_choice_recorded = true;
        host_persist_setup_discs(nullptr, c.set.data(), int(c.set.size()), nullptr);
        std::string out, error;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(host_prepare_generate(c.disc, &out, &error, nullptr, nullptr)) << error;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(get(root / "disc.cfg"), c.disc_cfg) << c.disc;
        EXPECT_FALSE(fs::exists(work / "disc.cfg")) << c.disc;
    }
}

// The disc-set script beside the SDK tool records its arguments and exits with the status in
// the case.
TEST_F(GenerateCommand, TheDiscSetScript) {
    const fs::path script = root / "psxzorv" / "tools" / "new_project_layout" / "update_disc_set.py";
    const fs::path record = dir.path() / "disc_set.args";
    g_host.python = "python3";
    struct Case {
        const char* name;
        std::vector<std::string> set;
        bool script_present;
        int status;
        bool runs;
    } cases[] = {
        {"two discs", {"/d/one.cue", "/d/two $(touch made).cue"}, true, 0, true},
        {"the script fails", {"/d/one.cue", "/d/two.cue"}, true, 1, true},
        {"one disc", {"/d/one.cue"}, true, 0, false},
        {"an empty path in the set", {"/d/one.cue", "", "/d/three.cue"}, true, 0, false},
        {"no script", {"/d/one.cue", "/d/two.cue"}, false, 0, false},
    };
    for (const Case& c : cases) {
        fs::remove(record);
        fs::remove(script);
        if (c.script_present) {
            put(script, "import sys\nopen('" + record.string() + "', 'w').write('\\n'.join(sys.argv[1:]))\nsys.exit(" +
                            std::to_string(c.status) + ")\n");
        }
        g_host.disc_set = c.set;
        Progress progress;
        host_update_disc_set(Progress::record, &progress);
        std::vector<std::pair<std::string, float>> expected;
        if (c.runs) expected.emplace_back("Recording the disc set…", 0.03f);
        if (c.runs && c.status != 0) {
            expected.emplace_back("Could not record every disc — continuing with the boot disc.", 0.03f);
        }
        EXPECT_EQ(progress.calls, expected) << c.name;
        std::string args = "--game-toml\n" + g_host.config_path;
        for (const std::string& disc : c.set) args += "\n" + disc;
        EXPECT_EQ(get(record), c.runs ? args : "") << c.name;
    }
    EXPECT_FALSE(fs::exists(root / "made"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "made"));
    put(script, "import sys\nopen('" + record.string() + "', 'w').write('ran')\n");
    g_host.disc_set = {"/d/one.cue", "/d/two.cue"};
    g_host.python.clear();
    host_update_disc_set(nullptr, nullptr);
    EXPECT_FALSE(fs::exists(record)) << "no Python chosen";
}

TEST_F(GenerateCommand, GenerateAndPgoRefuseBeforeRunningAnything) {
    std::string out, error;
    EXPECT_FALSE(host_prepare_generate("", &out, &error, nullptr, nullptr));
    EXPECT_EQ(error, "No disc selected.");
    g_host.build_dir = (root / "build-release").string();
    g_host.product_exe = (root / "build-release" / "psxzorv").string();
    EXPECT_FALSE(host_pgo_optimize("/d/game.cue", &out, &error, nullptr, nullptr));
    EXPECT_EQ(error, "Generated game C is missing — finish Generate & rebuild in the setup wizard first.");
    EXPECT_FALSE(fs::exists(root / "psxzorv" / "psxzorv_cli.py.args"));
    g_host.tools_available = false;
    EXPECT_FALSE(host_prepare_generate("/d/game.cue", &out, &error, nullptr, nullptr));
    EXPECT_EQ(error, "Local codegen tools are not available.");
}

}  // namespace

}  // namespace sdk_commands_test
