// Project discovery, build paths, hand-over arguments, headless progress, sidecars and the
// diagnostic switch of the setup host.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "setup/host_state.h"
#include "setup/sidecars.h"
#include "setup/startup_modes.h"
#include "setup/toolchain.h"
#include "setup_fixtures.h"
#include "support/scratch_dir.h"

namespace host_project_test {

namespace {

using namespace setup_test;
using testsupport::ScopedChdir;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

class HostProject : public ::testing::Test {
protected:
    void SetUp() override {
        host_state_reset();
        g_host.config = &kCodegenConfig;
    }
    void TearDown() override { host_state_reset(); }
    ScratchDir dir{"setup-project"};
    ScopedEnv root_env{"QUARRELMOOR_THE_PROJECT_ROOT", nullptr};
    ScopedEnv build_env{"QUARRELMOOR_THE_BUILD_DIR", nullptr};
    ScopedEnv diagnostic_env{"PSXZORV_DIAGNOSTIC", nullptr};
};

TEST_F(HostProject, TheWalkUpFindsTheProjectWhenTheVariableNamesAFolderWithoutTheTool) {
    const fs::path root = dir.path() / "game";
    make_project(root);
    put(dir.path() / "decoy" / "game.toml", "[game]\n");
    root_env.set((dir.path() / "decoy").c_str());
    fs::create_directories(root / "sub" / "deeper");
    ScopedChdir cd(root / "sub" / "deeper");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(find_project_root());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_host.project_root, fs::canonical(root).string());
    EXPECT_NE(err.find("psxzorv-codegen: project root " + g_host.project_root + "\n"), std::string::npos) << err;
    EXPECT_EQ(g_host.cli_path, (fs::canonical(root) / "psxzorv" / "psxzorv_cli.py").string());
}

// In the repository's clone the game project is project/, with the repository's own tool: found from
// the clone and from the project.
TEST_F(HostProject, TheClonesProjectIsFoundWithTheRepositorysTool) {
    const fs::path clone = dir.path() / "clone";
    put(clone / "project" / "game.toml", "[game]\n");
    put(clone / "tools" / "codegen" / "psxzorv_cli.py", "#!/usr/bin/env python3\n");
    chmod((clone / "tools" / "codegen" / "psxzorv_cli.py").c_str(), 0755);
    for (const fs::path& start : {clone, clone / "project"}) {
        SCOPED_TRACE(start.string());
        host_state_reset();
        g_host.config = &kCodegenConfig;
        ScopedChdir cd(start);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(find_project_root());
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(g_host.project_root, fs::canonical(clone / "project").string());
        EXPECT_EQ(g_host.cli_path, (fs::canonical(clone) / "tools" / "codegen" / "psxzorv_cli.py").string());
    }
}

TEST_F(HostProject, AVersionFolderInsideReleasesFindsSrcCurrent) {
    const fs::path root = dir.path() / "port" / "src" / "current";
    make_project(root);
    fs::create_directories(dir.path() / "port" / "releases" / "v2" / "bin");
    ScopedChdir cd(dir.path() / "port" / "releases" / "v2" / "bin");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(find_project_root());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fs::canonical(g_host.project_root), fs::canonical(root));
}

TEST_F(HostProject, AProjectOthersCanWriteIsNotUsed) {
    const fs::path root = dir.path() / "game";
    // Writable by every user or by its group: the same rule as every file found by name.
    for (int which = 0; which < 4; ++which) {
        make_project(root);
        const fs::path weak = which % 2 == 0 ? root : root / "psxzorv" / "psxzorv_cli.py";
        const unsigned modes[] = {0777, 0666, 0775, 0664};
        chmod(weak.c_str(), modes[which]);
        ScopedChdir cd(root);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(find_project_root()) << weak;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("is not yours or is writable by others"), std::string::npos) << err;
        EXPECT_EQ(g_host.project_root, "");
        chmod(root.c_str(), 0755);
    }
}

TEST_F(HostProject, BuildPathsAndTheExecutableNameOverride) {
    const fs::path root = dir.path() / "game";
    make_project(root);
    g_host.project_root = root.string();
    fs::create_directories(root / "build");
    ASSERT_TRUE(form_build_paths());
    EXPECT_EQ(g_host.build_dir, (root / "build").string()) << "the first existing of the folder names";
    EXPECT_EQ(g_host.product_exe, (root / "build" / "psxzorv").string());
    put(root / "build" / "psxzorv_exe_name-psxzorv.txt", " \r\n");
    ASSERT_TRUE(form_build_paths());
    EXPECT_EQ(g_host.exe_name, "psxzorv") << "an empty override keeps the configured name";
    put(root / "build" / "psxzorv_exe_name-psxzorv.txt", "renamed\t\n");
    ASSERT_TRUE(form_build_paths());
    EXPECT_EQ(g_host.product_exe, (root / "build" / "renamed").string());
    build_env.set("/elsewhere/out");
    ASSERT_TRUE(form_build_paths());
    EXPECT_EQ(g_host.build_dir, "/elsewhere/out");
}

TEST_F(HostProject, SourcesAreMissingUntilTheGameAndABiosBackendArePresent) {
    const fs::path root = dir.path() / "game";
    make_project(root);
    ScopedChdir cd(root);
    testing::internal::CaptureStderr();
    EXPECT_EQ(psxzorv_codegen_host_sources_missing(&kCodegenConfig), 1);
    make_sources(root);
    EXPECT_EQ(psxzorv_codegen_host_sources_missing(&kCodegenConfig), 0);
    put(root / "psxzorv" / "generated" / "OpenBIOS_dispatch.c", "/* no backend record */\n");
    EXPECT_EQ(psxzorv_codegen_host_sources_missing(&kCodegenConfig), 1);
    PsxZorvCodegenConfig unlinked = kCodegenConfig;
    unlinked.exe_basename = "";
    EXPECT_EQ(psxzorv_codegen_host_sources_missing(&unlinked), 0);
    testing::internal::GetCapturedStderr();
}

TEST_F(HostProject, HandOverArguments) {
    ScopedEnv no_launcher("PSX_NO_LAUNCHER", nullptr);
    ScopedEnv headless("PSX_HEADLESS", nullptr);
    struct Case {
        std::vector<const char*> args;
        std::vector<std::string> expected;
    } cases[] = {
        {{"setup", "--disc", "d.cue"}, {"/p/prod", "--disc", "d.cue", "--launcher"}},
        {{"setup", "--diagnostic", "--data-dir", "saves"}, {"/p/prod", "--data-dir", "/home/me/saves", "--launcher"}},
        {{"setup", "--data-dir", "/abs/saves", "--headless"}, {"/p/prod", "--data-dir", "/abs/saves", "--headless"}},
        {{"setup", "--replay", "run.rpl"}, {"/p/prod", "--replay", "run.rpl"}},
        {{"setup", "--replay"}, {"/p/prod", "--replay", "--launcher"}},
        {{"setup", "--no-launcher"}, {"/p/prod", "--no-launcher"}},
    };
    for (Case& c : cases) {
        EXPECT_EQ(build_handover_argv("/p/prod", int(c.args.size()), const_cast<char**>(c.args.data()), "/home/me"),
                  c.expected)
            << c.args.back();
    }
    std::vector<const char*> plain = {"setup"};
    no_launcher.set("");
    EXPECT_EQ(build_handover_argv("/p/prod", 1, const_cast<char**>(plain.data()), "/h"),
              std::vector<std::string>{"/p/prod"})
        << "PSX_NO_LAUNCHER counts even when empty";
    no_launcher.set(nullptr);
    headless.set("0");
    EXPECT_EQ(build_handover_argv("/p/prod", 1, const_cast<char**>(plain.data()), "/h").back(), "--launcher");
}

TEST_F(HostProject, HeadlessProgressNeverDecreases) {
    testing::internal::CaptureStdout();
    headless_progress(0.0, 0.45, "Checking", 0.5f);
    headless_progress(0.45, 0.55, "two\r\nlines", -1.0f);
    headless_progress(0.0, 0.45, "late", 0.1f);
    headless_progress(0.45, 0.55, "over", 7.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "progress 0.23 Checking\nprogress 0.45 two  lines\nprogress 0.45 late\nprogress 1.00 over\n");
}

// The tool's closing phase and the host's report of it come out once; a long path stays whole.
TEST_F(HostProject, HeadlessProgressPrintsARepeatOnceAndLongMessagesWhole) {
    const std::string path = "Writing /" + std::string(400, 'p') + "/generated/SLUS_097.31_dispatch.c";
    testing::internal::CaptureStdout();
    headless_progress(0.0, 0.45, "Generate complete", 1.0f);
    headless_progress(0.0, 0.45, "Generate complete", 1.0f);
    headless_progress(0.45, 0.55, path.c_str(), 0.6f);
    headless_progress(0.45, 0.55, "Build complete", 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "progress 0.45 Generate complete\nprogress 0.78 " + path +
                                                          "\nprogress 1.00 Build complete\n");
}

TEST(ToolchainVersion, ManifestAgainstMinimum) {
    struct Case {
        const char* have;
        const char* want;
        bool ok;
    } cases[] = {
        {"1.0.14", "1.0.14", true}, {"v1.0.14", "1.0.14", true}, {"1.0.14-rc1", "1.0.14", true},
        {"1.0.15", "1.0.14", true}, {"2", "1.0.14", true},       {"1.0.13", "1.0.14", false},
        {"1.0.9", "1.0.14", false}, {"1.0", "1.0.14", false},    {"", "1.0.14", false},
    };
    for (const Case& c : cases) EXPECT_EQ(toolchain_version_ok(c.have, c.want), c.ok) << c.have;
}

TEST(ToolchainVersion, TheMinimumCanBeTurnedOff) {
    ScopedEnv min("BRANNIX_TOOLCHAIN_MIN_VERSION", nullptr);
    EXPECT_EQ(toolchain_min_version(), "1.0.14");
    for (const char* off : {"0", "OFF", "None"}) {
        min.set(off);
        EXPECT_EQ(toolchain_min_version(), "") << off;
    }
    min.set("2.1");
    EXPECT_EQ(toolchain_min_version(), "2.1");
}

class Sidecars : public HostProject {
protected:
    void SetUp() override {
        HostProject::SetUp();
        root = dir.path() / "game";
        make_project(root);
        work = dir.path() / "work";
        fs::create_directories(work);
        fs::create_directories(root / "build-release");
        g_host.project_root = root.string();
        g_host.build_target = "psxzorv";
        g_host.exe_name = "psxzorv";
        g_host.build_dir = (root / "build-release").string();
        g_host.product_exe = (root / "build-release" / "psxzorv").string();
    }
    // Where the host keeps a choice: the project and beside the product, never the working folder.
    std::vector<fs::path> places(const char* name) const { return {root / name, root / "build-release" / name}; }
    fs::path root, work;
    ScopedEnv shared{"PSXZORV_BIOS_DIR", nullptr};
};

TEST_F(Sidecars, PersistingTheOpenBiosRemovesEveryBiosCfg) {
    ScopedChdir cd(work);
    put(work / "SCPH1001.BIN", "not the title's image");
    host_persist_setup(nullptr, "/discs/game.cue", (work / "SCPH1001.BIN").c_str());
    for (const fs::path& p : places("bios.cfg")) EXPECT_EQ(get(p), (work / "SCPH1001.BIN").string() + "\n") << p;
    for (const fs::path& p : places("disc.cfg")) EXPECT_EQ(get(p), "/discs/game.cue\n") << p;
    EXPECT_FALSE(fs::exists(work / "disc.cfg"));
    EXPECT_FALSE(fs::exists(work / "bios.cfg"));
    host_persist_setup(nullptr, nullptr, "");
    for (const fs::path& p : places("bios.cfg")) EXPECT_FALSE(fs::exists(p)) << p;
    EXPECT_EQ(g_host.staged_bios, "");
    EXPECT_TRUE(g_host.bios_choice_recorded);
}

TEST_F(Sidecars, ADiscSetWithAnEmptyMiddlePathKeepsItsLine) {
    ScopedChdir cd(work);
    const char* discs[] = {"/d/one.cue", "", "/d/three.cue"};
    host_persist_setup_discs(nullptr, discs, 3, nullptr);
    for (const fs::path& p : places("disc.cfg")) EXPECT_EQ(get(p), "/d/one.cue\n\n/d/three.cue\n") << p;
    EXPECT_EQ(g_host.disc_set.size(), 3u);
    EXPECT_FALSE(g_host.bios_choice_recorded) << "a null BIOS leaves the choice alone";
    const char* empty[] = {"", ""};
    host_persist_setup_discs(nullptr, empty, 2, nullptr);
    EXPECT_EQ(get(root / "disc.cfg"), "/d/one.cue\n\n/d/three.cue\n") << "all-empty sets write nothing";
}

TEST_F(Sidecars, TheProjectDiscCfgReplacesOnlyAnEmptyProductChoice) {
    put(root / "disc.cfg", "/d/project.cue\n\n");
    const std::string product = g_host.product_exe;
    put(root / "build-release" / "disc.cfg", "\n/d/old.cue\n");
    sync_project_disc_cfg_to_product(product);
    EXPECT_EQ(get(root / "build-release" / "disc.cfg"), "/d/project.cue\n");
    put(root / "build-release" / "disc.cfg", "/d/product.cue\n");
    sync_project_disc_cfg_to_product(product);
    EXPECT_EQ(get(root / "build-release" / "disc.cfg"), "/d/product.cue\n");
}

TEST_F(Sidecars, SettingsAreCopiedOnceAndNeverOverwritten) {
    const fs::path target = root / "build-release" / "settings.toml";
    put(root / "settings.toml", "volume = 3\n");
    put(target.string() + ".setup.tmp", "leftover");
    sync_project_settings_to_product(g_host.product_exe);
    EXPECT_FALSE(fs::exists(target)) << "a leftover temporary makes the copy fail quietly";
    fs::remove(target.string() + ".setup.tmp");
    sync_project_settings_to_product(g_host.product_exe);
    EXPECT_EQ(get(target), "volume = 3\n");
    EXPECT_FALSE(fs::exists(target.string() + ".setup.tmp"));
    put(root / "settings.toml", "volume = 9\n");
    sync_project_settings_to_product(g_host.product_exe);
    EXPECT_EQ(get(target), "volume = 3\n");
}

TEST_F(Sidecars, RelaunchAfterTheOpenBiosChoiceRemovesTheProductsBiosCfg) {
    ScopedChdir cd(work);
    put(work / "bios.bin", "image");
    put(root / "bios.cfg", (work / "bios.bin").string() + "\n");
    put(root / "build-release" / "bios.cfg", (work / "bios.bin").string() + "\n");
    g_host.bios_choice_recorded = true;
    persist_relaunch_sidecars(g_host.product_exe, "/d/game.cue");
    EXPECT_FALSE(fs::exists(root / "build-release" / "bios.cfg"));
    EXPECT_FALSE(fs::exists(root / "bios.cfg"));
    EXPECT_EQ(get(root / "build-release" / "disc.cfg"), "/d/game.cue\n");
}

TEST_F(Sidecars, RelaunchCarriesTheProjectsBiosChoiceToTheProduct) {
    ScopedChdir cd(work);
    put(root / "bios" / "mine.bin", "image");
    put(root / "bios.cfg", "bios/mine.bin\n");
    persist_relaunch_sidecars(g_host.product_exe, nullptr);
    const std::string resolved = fs::canonical(root / "bios" / "mine.bin").string();
    EXPECT_EQ(get(root / "build-release" / "bios.cfg"), resolved + "\n");
    EXPECT_EQ(g_host.staged_bios, resolved);
}

// A bios.cfg in the folder the host was started from is no choice of the player's: the project's wins
// even when that one is missing.
TEST_F(Sidecars, RelaunchNeverTakesTheWorkingFoldersBiosCfg) {
    ScopedChdir cd(work);
    put(work / "planted.bin", "image");
    put(work / "bios.cfg", (work / "planted.bin").string() + "\n");
    persist_relaunch_sidecars(g_host.product_exe, nullptr);
    EXPECT_FALSE(fs::exists(root / "build-release" / "bios.cfg"));
    EXPECT_EQ(g_host.staged_bios, "");
    put(root / "bios" / "mine.bin", "image");
    put(root / "bios.cfg", "bios/mine.bin\n");
    persist_relaunch_sidecars(g_host.product_exe, nullptr);
    EXPECT_EQ(get(root / "build-release" / "bios.cfg"), fs::canonical(root / "bios" / "mine.bin").string() + "\n");
}

TEST_F(Sidecars, DiagnosticModeFromTheMarkerFileOrTheVariable) {
    const char* argv[] = {"setup"};
    EXPECT_FALSE(diagnostic_requested(1, const_cast<char**>(argv)));
    diagnostic_env.set("0");
    EXPECT_FALSE(diagnostic_requested(1, const_cast<char**>(argv)));
    diagnostic_env.set("yes");
    EXPECT_TRUE(diagnostic_requested(1, const_cast<char**>(argv)));
    diagnostic_env.set(nullptr);
    put(root / "diagnostic-mode.txt", "");
    EXPECT_TRUE(diagnostic_requested(1, const_cast<char**>(argv)));
    EXPECT_FALSE(diagnostic_build_present());
    put(root / "build-diagnostic" / "psxzorv", "");
    EXPECT_TRUE(diagnostic_build_present());
}

TEST_F(Sidecars, ASettledRetailImageIsKeptInTheSharedFolderWhenOnlyTheDiscIsPersisted) {
    ScopedChdir cd(work);
    shared.set((dir.path() / "shared").c_str());
    put(work / "mine.bin", forged_bios(0xD786F0B9u));
    g_host.staged_bios = (work / "mine.bin").string();
    testing::internal::CaptureStderr();
    host_persist_setup(nullptr, "/d/game.cue", nullptr);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(get(dir.path() / "shared" / "SCPH5552.BIN"), get(work / "mine.bin"));
    EXPECT_FALSE(g_host.bios_choice_recorded) << "a null BIOS leaves the choice alone";
}

// The SDK tool of each case records its arguments; "make" builds the diagnostic product.
TEST_F(Sidecars, TheDiagnosticProductIsBuiltOnDemand) {
    const std::string recorder = "import os, sys\nopen(sys.argv[0] + '.args', 'w').write('\\n'.join(sys.argv[1:]))\n";
    const std::string make =
        "a = sys.argv[1:]\nd = a[a.index('--diagnostic-dir') + 1]\nos.makedirs(d, exist_ok=True)\n"
        "open(os.path.join(d, 'psxzorv'), 'w').close()\n";
    const std::string tool = (root / "psxzorv" / "psxzorv_cli.py").string();
    const std::string diagnostic = (root / "build-diagnostic" / "psxzorv").string();
    struct Case {
        const char* name;
        std::string script;
        bool tool_known, game_toml, product;
        std::string error;  // empty: the build succeeds
    } cases[] = {
        {"the tool builds it", recorder + make, true, true, true, ""},
        {"no SDK tool", recorder, false, true, true, "psxzorv_cli.py not found under " + root.string()},
        {"no game.toml", recorder, true, false, true, "game.toml not found under " + root.string()},
        {"the tool fails", recorder + "print('fatal: no space left')\nsys.exit(1)\n", true, true, true,
         "psxzorv rebuild failed (exit 1): fatal: no space left"},
        {"nothing in build-diagnostic", recorder, true, true, true, "build finished but build-diagnostic/ has no product"},
        {"no normal product", recorder + make, true, true, false,
         "Build succeeded but binary missing: " + g_host.product_exe},
    };
    for (const Case& c : cases) {
        fs::remove_all(root / "build-diagnostic");
        fs::remove(tool + ".args");
        put(tool, c.script);
        put(root / "game.toml", "[game]\n");
        if (!c.game_toml) fs::remove(root / "game.toml");
        fs::remove(g_host.product_exe);
        if (c.product) put(g_host.product_exe, "");
        g_host.cli_path = c.tool_known ? tool : "";
        std::string product, error;
        EXPECT_EQ(host_build_diagnostic_on_demand(&product, &error), c.error.empty()) << c.name << ": " << error;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(product, c.error.empty() ? diagnostic : "") << c.name;
        if (c.error.empty()) {
            EXPECT_NE(get(tool + ".args").find("\n--diagnostic-only\n--diagnostic-dir\n" + (root / "build-diagnostic").string() +
                                               "\n--json-progress"),
                      std::string::npos)
                << get(tool + ".args");
        }
    }
}

TEST_F(Sidecars, TheDiagnosticProductNameOverrideNeedsNoEarlierHandOver) {
    g_host.build_target.clear();  // as in the self-check, before any forward decision
    put(root / "build-diagnostic" / "psxzorv_exe_name-psxzorv.txt", "diag\n");
    std::string path;
    ASSERT_TRUE(resolve_diagnostic_exe_path(&path));
    EXPECT_EQ(path, (root / "build-diagnostic" / "diag").string());
}

}  // namespace

}  // namespace host_project_test
