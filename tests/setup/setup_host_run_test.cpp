// The setup host program: its self-check, the refusals of --prepare with their exit statuses,
// and the main path: a temporary project prepared for the demo disc through the SDK stand-in and
// cmake, then handed over to the product, which boots the demo headless.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>

#include "bios/demo_scene_crc.h"
#include "frontend/program_runner.h"
#include "setup_fixtures.h"
#include "support/scratch_dir.h"

namespace setup_host_run_test {

namespace {

using namespace setup_test;
using testsupport::ScratchDir;

const char kFailingTool[] = "import sys\nsys.exit(1)\n";

class SetupHostRun : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(bin); }
    RunResult run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        return run_program(PSXZORV_SETUP_HOST, bin, root, args, env);
    }
    ScratchDir dir{"setup-run"};
    fs::path root = dir.path() / "game";
    fs::path bin = dir.path() / "bin";
};

TEST_F(SetupHostRun, SelfCheckInAFreshAndInACompleteProject) {
    make_project(root, kFailingTool);
    const std::vector<std::string> keys = {
        "display_name",         "project_root",          "expected_bios_stem",       "expected_bios_id",
        "expected_bios_crc32",  "game_dispatch",         "game_dispatch_present",    "bios_backends_present",
        "sources_missing",      "diagnostic_dir",        "diagnostic_build_present", "diagnostic_marker",
        "diagnostic_mode_requested", "overlay_cache_configured", "toolchain_ready", "toolchain_note"};
    for (bool complete : {false, true}) {
        if (complete) make_sources(root);
        // --prepare beside it never runs: the self-check comes first.
        const RunResult r = run({"--prepare", "--setup-selfcheck"});
        EXPECT_EQ(r.exit_status, complete ? 0 : 2) << r.out << r.err;
        ASSERT_TRUE(nlohmann::json::accept(r.out)) << r.out;
        const nlohmann::json report = nlohmann::json::parse(r.out);
        std::vector<std::string> seen;
        size_t at = 0;
        while ((at = r.out.find("\n  \"", at)) != std::string::npos) {
            at += 4;
            seen.push_back(r.out.substr(at, r.out.find('"', at) - at));
        }
        EXPECT_EQ(seen, keys);
        EXPECT_EQ(report["display_name"], "Quarrelmoor, The");
        EXPECT_EQ(report["project_root"], fs::canonical(root).string());
        EXPECT_EQ(report["expected_bios_crc32"], "0xD786F0B9");
        EXPECT_EQ(report["game_dispatch"], "generated/SLES_098.46_dispatch.c");
        EXPECT_EQ(report["sources_missing"], !complete);
        EXPECT_EQ(report["game_dispatch_present"], complete);
        EXPECT_EQ(report["bios_backends_present"], complete);
        EXPECT_TRUE(report["toolchain_ready"].is_boolean());
        EXPECT_EQ(r.out.rfind("{\n  \"display_name\": \"Quarrelmoor, The\",\n", 0), 0u) << r.out;
        EXPECT_EQ(r.err.find("prepare"), std::string::npos) << r.err;
    }
}

// toolchain_ready follows the system's tools on PATH; the compiler probe runs only after them.
TEST_F(SetupHostRun, SelfCheckToolchainReadyFollowsTheSystemTools) {
    make_project(root, kFailingTool);
    const fs::path tools = dir.path() / "tools", home = dir.path() / "home", tmp = dir.path() / "tmp";
    fs::create_directories(home);
    fs::create_directories(tmp);
    testsupport::ScopedEnv home_env("HOME", home.c_str()), tmp_env("TMPDIR", tmp.c_str()),
        xdg("XDG_DATA_HOME", nullptr), cache("BRANNIX_TOOLCHAIN_CACHE", nullptr), data("BRANNIX_DATA_HOME", nullptr),
        tc1("BRANNIX_TOOLCHAIN_DIR", nullptr), tc2("PSXZORV_TOOLCHAIN_DIR", nullptr), tc3("TOOLCHAIN_DIR", nullptr),
        tc4("QJT_TOOLCHAIN_DIR", nullptr), cmake("CMAKE", nullptr);
    const std::string note =
        "A C compiler is required to build the game. Install gcc or clang with your package manager, then reopen "
        "this app.";
    struct Case {
        const char* name;
        const char* missing;
        std::string cc;
        bool ready;
        std::string note;
    } cases[] = {
        {"every tool", "", "exit 0\n", true, ""},
        {"no ninja", "ninja", "exit 0\n", false, ""},
        {"no cmake", "cmake", "exit 0\n", false, ""},
        {"a C compiler that cannot link", "", "case \"$1\" in --version) exit 0;; esac\nexit 1\n", false, note},
    };
    for (const Case& c : cases) {
        fs::remove_all(tools);
        make_build_tools(tools);
        make_program(tools, "cc", c.cc);
        if (c.missing[0] != 0) fs::remove(tools / c.missing);
        testsupport::ScopedEnv path("PATH", tools.c_str());
        const RunResult r = run({"--setup-selfcheck"});
        EXPECT_EQ(r.exit_status, 2) << c.name << r.err;
        ASSERT_TRUE(nlohmann::json::accept(r.out)) << c.name << r.out;
        const nlohmann::json report = nlohmann::json::parse(r.out);
        EXPECT_EQ(report["toolchain_ready"], c.ready) << c.name;
        EXPECT_EQ(report["toolchain_note"], c.note) << c.name;
    }
}

TEST_F(SetupHostRun, SelfCheckWithoutAProject) {
    fs::create_directories(root);
    const RunResult r = run({"--setup-selfcheck"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "{\"error\": \"project root not found\"}\n");
}

TEST_F(SetupHostRun, PrepareRefusalsBeforeTheSdkRuns) {
    make_project(root, kFailingTool);
    put(root / "disc.cue", "FILE \"disc.bin\" BINARY\n");
    put(root / "disc.bin", std::string(65536, 'x'));
    put(root / "junk.bin", "not a BIOS");
    std::vector<std::string> nine = {"--prepare"};
    for (int i = 0; i < 9; ++i) nine.insert(nine.end(), {"--disc", "disc.cue"});
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--prepare"}, "--prepare needs --disc <your disc image>"},
        {{"--prepare", "--disc", ""}, "--prepare needs --disc <your disc image>"},
        {nine, "at most 8 discs (--disc once per disc)"},
        {{"--prepare", "--disc", "missing.cue"}, "disc image not found: missing.cue"},
        {{"--prepare", "--disc", "disc.cue", "--bios", "absent.bin"}, "BIOS file not found: absent.bin"},
        {{"--prepare", "--disc", "disc.cue", "--bios", "junk.bin"},
         "junk.bin is not the BIOS this game needs (SCPH5552.BIN, 512 KB)"},
    };
    for (const Case& c : cases) {
        const RunResult r = run(c.args);
        EXPECT_EQ(r.exit_status, 2) << c.message;
        const std::string line = "psxzorv-codegen: prepare failed: " + c.message + "\n";
        ASSERT_GE(r.err.size(), line.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - line.size()), line);
        EXPECT_EQ(r.err.find("prepare failed"), r.err.rfind("prepare failed")) << "one failure line: " << r.err;
    }
    // An image the product's reader cannot open: a CHD signature over a broken header.
    put(root / "broken.chd", "MComprHD" + std::string(200, '\x7f'));
    const RunResult broken = run({"--prepare", "--disc", "broken.chd"});
    EXPECT_EQ(broken.exit_status, 2) << broken.err;
    EXPECT_NE(broken.err.find("psxzorv-codegen: prepare failed: disc image cannot be read: broken.chd: The file is "
                              "not a CHD image that can be read ("),
              std::string::npos)
        << broken.err;
    EXPECT_EQ(broken.out.find("Ready to play"), std::string::npos) << broken.out;
    EXPECT_FALSE(fs::exists(root / "disc.cfg")) << "nothing is written before the SDK runs";
}

TEST_F(SetupHostRun, PrepareRefusesABrokenProjectRoot) {
    make_project(root, kFailingTool);
    put(root / "disc.cue", "FILE \"disc.bin\" BINARY\n");
    put(root / "disc.bin", std::string(65536, 'x'));
    chmod(root.c_str(), 0777);
    const RunResult r = run({"--prepare", "--disc", "disc.cue"});
    chmod(root.c_str(), 0755);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("is not yours or is writable by others"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("psxzorv-codegen: prepare failed: the game's project folder (game.toml and psxzorv_cli.py) "
                         "was not found next to this program\n"),
              std::string::npos)
        << r.err;
}

TEST_F(SetupHostRun, ATitleThatNeedsTheRetailBiosNamesTheSharedFolder) {
    make_project(root, kFailingTool, "[game]\nopenbios = false\n");
    put(root / "disc.cue", "FILE \"disc.bin\" BINARY\n");
    put(root / "disc.bin", std::string(65536, 'x'));
    const fs::path shared = dir.path() / "shared-bios";
    const RunResult r = run({"--prepare", "--disc", "disc.cue"}, {{"PSXZORV_BIOS_DIR", shared.string()}});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("prepare failed: no PlayStation BIOS found. Put your SCPH5552.BIN dump (any file name) in " +
                         shared.string() + ", or pass --bios <file>\n"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_directory(shared));
}

TEST_F(SetupHostRun, SdkFailuresEndWithTheSdksStatus) {
    const fs::path tools = dir.path() / "tools";
    fs::create_directories(tools);
    fs::create_symlink("/usr/bin/python3", tools / "python3");
    struct Case {
        const char* name;
        std::string tool;
        bool only_python;
        int status;
        std::string message;
    } cases[] = {
        {"the stand-in refuses the disc", get(PSXZORV_CODEGEN_CLI), false, 3,
         "Disc verification failed: the disc " + (fs::canonical(root.parent_path()) / "game" / "disc.cue").string() +
             " is not a PlayStation disc image"},
        {"the stand-in dies mid-run",
         "import os, signal\nprint('{\"event\":\"phase\",\"phase\":\"bios\",\"message\":\"Reading\",\"pct\":0.3}', "
         "flush=True)\nos.kill(os.getpid(), signal.SIGKILL)\n",
         false, 1, "psxzorv generate failed (exit 1): Reading"},
        {"no cmake on PATH", "pass\n", true, 1,
         "Native build tools are missing. Install CMake, Ninja, Python 3, and C/C++ compilers with your package "
         "manager, then check tools again."},
    };
    for (const Case& c : cases) {
        make_project(root, c.tool);
        put(root / "disc.cue", "FILE \"disc.bin\" BINARY\n");
        put(root / "disc.bin", std::string(65536, 'x'));
        testsupport::ScopedEnv path("PATH", c.only_python ? tools.c_str() : std::getenv("PATH"));
        const RunResult r = run({"--prepare", "--disc", "disc.cue"});
        EXPECT_EQ(r.exit_status, c.status) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find("psxzorv-codegen: prepare failed: " + c.message + "\n"), std::string::npos)
            << c.name << "\n" << r.err;
        EXPECT_FALSE(fs::exists(root / "psxzorv" / "generated")) << c.name;
    }
}

// A tool that records each command's arguments and makes the product on rebuild; the disc-set
// script records its arguments too.
TEST_F(SetupHostRun, PrepareWithSeveralDiscsKeepsTheWholeSetInDiscCfg) {
    make_project(root,
                 "import os, sys\na = sys.argv[1:]\nopen(sys.argv[0] + '.' + a[0], 'w').write('\\n'.join(a))\n"
                 "if a[0] == 'rebuild':\n"
                 "    b = a[a.index('--build-dir') + 1]\n    os.makedirs(b, exist_ok=True)\n"
                 "    open(os.path.join(b, a[a.index('--exe-basename') + 1]), 'w').close()\n");
    const fs::path script = root / "psxzorv" / "tools" / "new_project_layout" / "update_disc_set.py";
    put(script, "import sys\nopen(sys.argv[0] + '.args', 'w').write('\\n'.join(sys.argv[1:]))\n");
    fs::create_directories(root / "build-release");
    put(root / "disc 1.cue", "FILE \"one.bin\" BINARY\n");
    put(root / "disc 2.cue", "FILE \"two.bin\" BINARY\n");
    put(root / "one.bin", std::string(65536, '1'));
    put(root / "two.bin", std::string(65536, '2'));
    const std::string one = (fs::canonical(root) / "disc 1.cue").string();
    const std::string two = (fs::canonical(root) / "disc 2.cue").string();
    const RunResult r = run({"--prepare", "--disc", "disc 1.cue", "--disc", "disc 2.cue"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Recording the disc set…"), std::string::npos) << r.out;
    EXPECT_EQ(get(script.string() + ".args"),
              "--game-toml\n" + (fs::canonical(root) / "game.toml").string() + "\n" + one + "\n" + two);
    EXPECT_NE(get(root / "psxzorv" / "psxzorv_cli.py.generate").find("\n--disc\n" + one + "\n"), std::string::npos);
    for (const fs::path& place : {root / "disc.cfg", root / "build-release" / "disc.cfg"}) {
        EXPECT_EQ(get(place), one + "\n" + two + "\n") << place;
    }
}

TEST_F(SetupHostRun, ADiscPathReachesTheGeneratorAsOneArgumentAndRunsNothing) {
    make_project(root, "import sys\nopen(sys.argv[0] + '.args', 'w').write('\\n'.join(sys.argv[1:]))\nsys.exit(1)\n");
    const std::string name = "a \"b\" '$(touch made1)' `touch made2`; touch made3 & .cue";
    put(root / name, "FILE \"disc.bin\" BINARY\n");
    put(root / "disc.bin", std::string(65536, 'x'));
    const RunResult r = run({"--prepare", "--disc", name});
    EXPECT_EQ(r.exit_status, 1) << r.err;
    const std::string args = get(root / "psxzorv" / "psxzorv_cli.py.args");
    EXPECT_NE(args.find("\n--disc\n" + (fs::canonical(root) / name).string() + "\n--gen-marker\n"), std::string::npos)
        << args;
    for (const char* made : {"made1", "made2", "made3"}) {
        EXPECT_FALSE(fs::exists(root / made)) << made;
        EXPECT_FALSE(fs::exists(bin / made)) << made;
    }
}

// A complete project whose product is a program that prints nothing and succeeds.
TEST_F(SetupHostRun, WhenTheHandOverHappens) {
    make_project(root, kFailingTool);
    make_sources(root);
    fs::create_directories(root / "build-release");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        std::string product;
        bool forwards;
    } cases[] = {
        {"a built product", {"--headless"}, {}, "/bin/true", true},
        {"-h", {"--headless", "-h"}, {}, "/bin/true", false},
        {"--help", {"--help"}, {}, "/bin/true", false},
        {"forced setup", {}, {{"QUARRELMOOR_THE_FORCE_SETUP", "1"}}, "/bin/true", false},
        {"force switch off", {}, {{"QUARRELMOOR_THE_FORCE_SETUP", "0"}}, "/bin/true", true},
        {"the product is the setup program", {}, {}, PSXZORV_SETUP_HOST, false},
    };
    for (const Case& c : cases) {
        fs::remove(root / "build-release" / "psxzorv");
        fs::create_symlink(c.product, root / "build-release" / "psxzorv");
        const RunResult r = run(c.args, c.env);
        // Help is answered with the usage text, status 0.
        const bool help = std::find(c.args.begin(), c.args.end(), "--help") != c.args.end() ||
                          std::find(c.args.begin(), c.args.end(), "-h") != c.args.end();
        EXPECT_EQ(r.exit_status, c.forwards || help ? 0 : 2) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("forwarding to product build") != std::string::npos, c.forwards) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out.find("--prepare --disc <image>") != std::string::npos, help) << c.name << "\n" << r.out;
    }
}

// The product is found by its derived name and becomes the process: one others can write, or in a
// build folder others can write, is passed over with one line and the setup host stays.
TEST_F(SetupHostRun, AProductThePlayerCannotTrustIsNotHandedOver) {
    make_project(root, kFailingTool);
    make_sources(root);
    fs::create_directories(root / "build-release");
    const fs::path product = root / "build-release" / "psxzorv";
    put(product, "#!/bin/sh\nexit 0\n");
    chmod(product.c_str(), 0755);
    chmod((root / "build-release").c_str(), 0755);
    const struct {
        const char* label;
        fs::path changed;
        unsigned mode;
    } cases[] = {{"writable by every user", product, 0777}, {"its folder writable by its group", root / "build-release", 0775}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        chmod(c.changed.c_str(), c.mode);
        const RunResult r = run({"--headless"});
        EXPECT_EQ(r.err.find("forwarding to product build"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("psxzorv: passing over " + product.string() + ": " + c.changed.string() + " is writable by"),
                  std::string::npos)
            << r.err;
        chmod(c.changed.c_str(), 0755);
    }
    const RunResult r = run({"--headless"});
    EXPECT_NE(r.err.find("forwarding to product build"), std::string::npos) << r.err;
}

TEST_F(SetupHostRun, WithoutAProductTheSetupHostExplainsARecentGenerateThatLeftSourcesMissing) {
    make_project(root, kFailingTool);
    put(root / ".psxzorv_last_generate", std::to_string(static_cast<long long>(std::time(nullptr)) - 60) + "\n");
    const RunResult r = run({"--headless"});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_NE(r.err.find("psxzorv-codegen: A Generate completed here recently, yet the launcher still cannot find "
                         "generated/SLES_098.46_dispatch.c and the BIOS backends"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("psxzorv-codegen: no product to hand over to."), std::string::npos) << r.err;
}

TEST_F(SetupHostRun, PrepareFromInsideTheBuildFolderIsRefused) {
    make_project(root, kFailingTool);
    put(root / "disc.cue", "FILE \"disc.bin\" BINARY\n");
    put(root / "disc.bin", std::string(65536, 'x'));
    const fs::path build = fs::path(PSXZORV_SETUP_HOST).parent_path();
    const RunResult r = run({"--prepare", "--disc", "disc.cue"}, {{"QUARRELMOOR_THE_BUILD_DIR", build.string()}});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("prepare failed: run --prepare from the setup program, not from the build folder\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(root / "disc.cfg"));
}

TEST_F(SetupHostRun, CollectDiagnosticsRunsTheSdkToolWithoutAShell) {
    const std::string recorder =
        "import sys\nopen(sys.argv[0] + '.args', 'w').write('\\n'.join(sys.argv[1:]))\nsys.exit(0)\n";
    root = dir.path() / "game $(touch made) `touch made2`";
    make_project(root, recorder);
    RunResult r = run({"--collect-diagnostics"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(get(root / "psxzorv" / "psxzorv_cli.py.args"),
              "diagnostics\n--project-root\n" + fs::canonical(root).string());
    EXPECT_FALSE(fs::exists(root / "made"));
    EXPECT_FALSE(fs::exists(root / "made2"));
    put(root / "psxzorv" / "psxzorv_cli.py", kFailingTool);
    r = run({"--collect-diagnostics"});
    EXPECT_EQ(r.exit_status, 1);
}

// The project keeps the SDK tool where a real project does, and the tool is the stand-in.
TEST_F(SetupHostRun, CollectDiagnosticsWithTheStandInReportsTheProject) {
    make_project(root, get(PSXZORV_CODEGEN_CLI));
    make_sources(root);
    fs::create_directories(root / "build-release");
    const RunResult r = run({"--collect-diagnostics"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    for (const std::string& line :
         {"psxzorv_cli: project root: " + fs::canonical(root).string() + "\n", std::string("psxzorv_cli: game.toml: present\n"),
          std::string("psxzorv_cli: bios backends: OpenBIOS\n"),
          std::string("psxzorv_cli: game sources: SLES_098.46_dispatch.c\n"),
          std::string("psxzorv_cli: build folder build-release: not configured\n")}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }
    EXPECT_EQ(r.err.find("can't open file"), std::string::npos) << r.err;
}

// The project's build wraps the product that this build tree already made, so that the test's
// cmake configure and build take a second instead of compiling the runtime again.
TEST_F(SetupHostRun, PrepareTheDemoDiscThenHandOverToTheProduct) {
    // The product reads the same game.toml as the title's configuration.
    make_demo_project(root, "  COMMAND ${CMAKE_COMMAND} -E create_symlink " PSXZORV_PROGRAM " ${CMAKE_BINARY_DIR}/psxzorv)\n");
    // The open BIOS that the project's earlier build made, where the stand-in looks for it.
    put(root / "build-release" / "bios" / "openbios.bin", get(PSXZORV_OPENBIOS));
    const std::string disc = std::string(PSXZORV_DEMO_DIR) + "/demo.cue";
    const std::map<std::string, std::string> env = {{"PSXZORV_BIOS_DIR", (dir.path() / "shared").string()}};

    const RunResult prepared = run({"--prepare", "--disc", disc}, env);
    ASSERT_EQ(prepared.exit_status, 0) << prepared.out << prepared.err;
    std::vector<double> fractions;
    size_t at = 0;
    while ((at = prepared.out.find("progress ", at)) != std::string::npos) {
        fractions.push_back(std::stod(prepared.out.substr(at + 9, 4)));
        at += 9;
    }
    ASSERT_GE(fractions.size(), 6u) << prepared.out;
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << prepared.out;
    EXPECT_NE(prepared.out.find("progress 0.45 Generate complete\n"), std::string::npos) << prepared.out;
    for (const char* line : {"Generate complete\n", "Build complete\n"}) {
        EXPECT_EQ(prepared.out.find(line), prepared.out.rfind(line)) << "once: " << line << prepared.out;
    }
    const std::string ready = "progress 1.00 Ready to play\n";
    EXPECT_EQ(prepared.out.substr(prepared.out.size() - std::min(prepared.out.size(), ready.size())), ready);
    const fs::path product = root / "build-release" / "psxzorv";
    EXPECT_NE(prepared.err.find("psxzorv-codegen: prepare built " + (fs::canonical(root) / "build-release" / "psxzorv").string()),
              std::string::npos)
        << prepared.err;
    EXPECT_TRUE(fs::exists(root / "generated" / "SLES_098.46_dispatch.c"));
    EXPECT_TRUE(fs::exists(root / "psxzorv" / "generated" / "OpenBIOS_dispatch.c"));
    const std::string disc_line = fs::canonical(disc).string() + "\n";
    for (const fs::path& place : {root / "disc.cfg", root / "build-release" / "disc.cfg"}) {
        EXPECT_EQ(get(place), disc_line) << place;
        EXPECT_FALSE(fs::exists(place.parent_path() / "bios.cfg")) << "the open BIOS has no bios.cfg";
    }

    const RunResult again = run({"--prepare", "--disc", disc}, env);
    EXPECT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(again.out, "progress 1.00 Already set up\n");

    const RunResult held = run({"--headless"}, {{"PSXZORV_NO_FORWARD", "1"}});
    EXPECT_EQ(held.exit_status, 2) << held.err;
    EXPECT_EQ(held.err.find("forwarding"), std::string::npos) << held.err;

    const RunResult played = run({"--headless"}, {{"PSXZORV_NO_FORWARD", "0"}});
    EXPECT_NE(played.err.find("psxzorv-codegen: setup host forwarding to product build:\n  " +
                              (fs::canonical(root) / "build-release" / "psxzorv").string() + "\n"),
              std::string::npos)
        << played.err;
    ASSERT_EQ(played.exit_status, 0) << played.out << played.err;
    EXPECT_NE(played.err.find(openbios_test::demo_run_tty()), std::string::npos) << played.err;
}

}  // namespace

}  // namespace setup_host_run_test
