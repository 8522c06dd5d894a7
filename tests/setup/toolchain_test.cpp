// Toolchain probes on a PATH made of small programs: the system tools, the portable toolchain's
// bin folder, its manifest, the clang link probe and where that probe writes its scratch files.
#include <gtest/gtest.h>

#include <unistd.h>

#include "setup/host_state.h"
#include "setup/toolchain.h"
#include "setup_fixtures.h"
#include "support/scratch_dir.h"

namespace toolchain_test {

namespace {

using namespace setup_test;
using testsupport::ScopedEnv;
using testsupport::ScratchDir;

class Toolchain : public ::testing::Test {
protected:
    void SetUp() override {
        host_state_reset();
        fs::create_directories(tools);
        fs::create_directories(home);
        fs::create_directories(tmp);
    }
    void TearDown() override { host_state_reset(); }
    // A portable toolchain at `folder`: bin/cmake and, unless `version` is null, its manifest.
    void make_portable(const fs::path& folder, const char* version = "1.0.14") {
        make_program(folder / "bin", "cmake");
        if (version != nullptr) put(folder / "brannix-toolchain.json", std::string("{\"version\": \"") + version + "\"}\n");
    }

    ScratchDir dir{"setup-toolchain"};
    fs::path tools = dir.path() / "tools";
    fs::path home = dir.path() / "home";
    fs::path tmp = dir.path() / "tmp";
    ScopedEnv path{"PATH", tools.c_str()};
    ScopedEnv home_env{"HOME", home.c_str()};
    ScopedEnv tmpdir{"TMPDIR", tmp.c_str()};
    ScopedEnv cmake_env{"CMAKE", nullptr};
    ScopedEnv xdg{"XDG_DATA_HOME", nullptr};
    ScopedEnv cache{"BRANNIX_TOOLCHAIN_CACHE", nullptr};
    ScopedEnv data_home{"BRANNIX_DATA_HOME", nullptr};
    ScopedEnv brannix_dir{"BRANNIX_TOOLCHAIN_DIR", nullptr};
    ScopedEnv psxzorv_dir{"PSXZORV_TOOLCHAIN_DIR", nullptr};
    ScopedEnv plain_dir{"TOOLCHAIN_DIR", nullptr};
    ScopedEnv qjt_dir{"QJT_TOOLCHAIN_DIR", nullptr};
    ScopedEnv min_version{"BRANNIX_TOOLCHAIN_MIN_VERSION", nullptr};
    ScopedEnv readonly{"PSXZORV_TOOLCHAIN_READONLY", nullptr};
    ScopedEnv brannix_python{"BRANNIX_PYTHON", nullptr};
    ScopedEnv python_env{"PYTHON", nullptr};
};

TEST_F(Toolchain, SystemProbe) {
    struct Case {
        const char* name;
        std::vector<std::string> present;
        std::string failing;  // a program that is present but does not answer --version
        bool ready;
    } cases[] = {
        {"every tool", {"cmake", "python3", "ninja", "cc", "c++"}, "", true},
        {"python without python3", {"cmake", "python", "ninja", "cc", "c++"}, "", true},
        {"gcc and g++", {"cmake", "python3", "ninja", "gcc", "g++"}, "", true},
        {"no ninja", {"cmake", "python3", "cc", "c++"}, "", false},
        {"no C++ compiler", {"cmake", "python3", "ninja", "cc"}, "", false},
        {"no python at all", {"cmake", "ninja", "cc", "c++"}, "", false},
        {"cc that does not answer", {"cmake", "python3", "ninja", "c++"}, "cc", false},
    };
    for (const Case& c : cases) {
        fs::remove_all(tools);
        for (const std::string& name : c.present) make_program(tools, name);
        if (!c.failing.empty()) make_program(tools, c.failing, "exit 1\n");
        EXPECT_EQ(host_system_toolchain_ready(), c.ready) << c.name;
    }
}

TEST_F(Toolchain, PythonChoice) {
    std::string python;
    EXPECT_FALSE(find_python(&python));
    make_program(tools, "python");
    ASSERT_TRUE(find_python(&python));
    EXPECT_EQ(python, "python");
    make_program(tools, "python3");
    ASSERT_TRUE(find_python(&python));
    EXPECT_EQ(python, "python3");
    python_env.set((dir.path() / "absent").c_str());
    ASSERT_TRUE(find_python(&python));
    EXPECT_EQ(python, "python3") << "a PYTHON that names no file is passed over";
    make_program(dir.path(), "mine");
    python_env.set((dir.path() / "mine").c_str());
    ASSERT_TRUE(find_python(&python));
    EXPECT_EQ(python, (dir.path() / "mine").string());
}

TEST_F(Toolchain, PortableToolchainProbe) {
    make_program(tools, "cmake");
    fs::create_symlink("/usr/bin/env", tools / "env");
    const fs::path tc = dir.path() / "tc";
    struct Case {
        const char* name;
        const char* version;  // null: no manifest
        const char* minimum;  // null: the default
        bool clang, lld;
        bool ready;
    } cases[] = {
        {"cmake only", "1.0.14", nullptr, false, false, true},
        {"clang with ld.lld", "v1.0.14", nullptr, true, true, true},
        {"clang without ld.lld", "1.0.14", nullptr, true, false, false},
        {"an older manifest", "1.0.13", nullptr, false, false, false},
        {"no manifest", nullptr, nullptr, false, false, false},
        {"no manifest, requirement off", nullptr, "OFF", false, false, true},
        {"no manifest, requirement 0", nullptr, "0", false, false, true},
    };
    brannix_dir.set(tc.c_str());
    for (const Case& c : cases) {
        host_state_reset();
        fs::remove_all(tc);
        make_portable(tc, c.version);
        if (c.clang) make_program(tc / "bin", "clang");
        if (c.lld) make_program(tc / "bin", "ld.lld");
        min_version.set(c.minimum);
        EXPECT_EQ(host_portable_cmake_ready(), c.ready) << c.name;
        EXPECT_EQ(g_host.toolchain_bin, (tc / "bin").string()) << c.name;
    }
    put(tc / "brannix-toolchain.json", "{\"name\": \"cmake-clang\"}\n");
    min_version.set(nullptr);
    host_state_reset();
    EXPECT_FALSE(host_portable_cmake_ready()) << "a manifest without a version";
}

TEST_F(Toolchain, TheBinFolderOfAChildFolder) {
    const fs::path outer = dir.path() / "outer";
    make_portable(outer / "cmake-clang-1.0.14");
    fs::create_directories(outer / ".hidden" / "bin");
    make_program(outer / ".hidden" / "bin", "cmake");
    put(outer / "notes.txt", "");
    struct Case {
        ScopedEnv* variable;
        const char* name;
    } cases[] = {{&brannix_dir, "BRANNIX_TOOLCHAIN_DIR"}, {&qjt_dir, "QJT_TOOLCHAIN_DIR"}};
    for (const Case& c : cases) {
        host_state_reset();
        c.variable->set(outer.c_str());
        ASSERT_TRUE(resolve_toolchain_bin()) << c.name;
        EXPECT_EQ(g_host.toolchain_bin, (outer / "cmake-clang-1.0.14" / "bin").string()) << c.name;
        c.variable->set(nullptr);
    }
    host_state_reset();
    EXPECT_FALSE(resolve_toolchain_bin()) << "no variable and no cache base holds a toolchain";
    make_portable(home / ".local/share/psxzorv/toolchains/cmake-clang-v1/latest");
    ASSERT_TRUE(resolve_toolchain_bin());
    EXPECT_EQ(g_host.toolchain_bin, (home / ".local/share/psxzorv/toolchains/cmake-clang-v1/latest/bin").string());
}

// The project's toolchain note names programs the build runs: one others can write, or another
// user's, is passed over with one line and no toolchain is taken from it.
TEST_F(Toolchain, AProjectToolchainNoteThePlayerCannotTrustIsPassedOver) {
    const fs::path project = dir.path() / "project";
    const fs::path portable = dir.path() / "portable";
    make_portable(portable);
    const fs::path note = project / "toolchain/.psxzorv-bin";
    put(note, (portable / "bin").string() + "\n");
    fs::permissions(note, fs::perms(0644));
    g_host.project_root = project.string();
    ASSERT_TRUE(resolve_toolchain_bin());
    EXPECT_EQ(g_host.toolchain_bin, (portable / "bin").string());
    std::vector<std::pair<unsigned, uid_t>> planted = {{0666u, geteuid()}};
    if (geteuid() == 0) planted.push_back({0644u, 4242});
    for (const auto& [mode, owner] : planted) {
        SCOPED_TRACE(mode);
        host_state_reset();
        g_host.project_root = project.string();
        fs::permissions(note, fs::perms(mode));
        ASSERT_EQ(chown(note.c_str(), owner, owner), 0);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(resolve_toolchain_bin());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("psxzorv: passing over " + note.string() + ": "),
                  std::string::npos);
        fs::permissions(note, fs::perms(0644));
        ASSERT_EQ(chown(note.c_str(), geteuid(), getegid()), 0);
    }
}

// The link probe's clang records where its source file lies; the files are gone afterwards.
TEST_F(Toolchain, TheReadonlySwitchSendsTheLinkProbeToTmpdir) {
    make_program(tools, "cmake");
    fs::create_symlink("/usr/bin/env", tools / "env");
    const fs::path tc = dir.path() / "tc";
    make_portable(tc);
    make_program(tc / "bin", "ld.lld");
    const fs::path record = dir.path() / "clang.args";
    make_program(tc / "bin", "clang", "echo \"$@\" >> '" + record.string() + "'\n");
    brannix_dir.set(tc.c_str());
    const fs::path root = dir.path() / "game";
    make_project(root);
    struct Case {
        const char* readonly;
        fs::path folder;
    } cases[] = {{"1", tmp}, {"0", root / "toolchain"}, {nullptr, root / "toolchain"}};
    for (const Case& c : cases) {
        host_state_reset();
        g_host.project_root = root.string();
        readonly.set(c.readonly);
        fs::remove(record);
        ASSERT_TRUE(host_portable_cmake_ready()) << (c.readonly ? c.readonly : "unset");
        const std::string args = get(record);
        const size_t at = args.find("-fuse-ld=lld ");
        ASSERT_NE(at, std::string::npos) << args;
        const fs::path source = args.substr(at + 13, args.find(' ', at + 13) - at - 13);
        EXPECT_EQ(source.parent_path(), c.folder) << args;
        EXPECT_EQ(source.extension(), ".c");
        EXPECT_FALSE(fs::exists(source)) << "scratch files are removed";
        for (const auto& entry : fs::directory_iterator(c.folder)) {
            EXPECT_EQ(entry.path().filename().string().find(".psxzorv-cc-probe"), std::string::npos) << entry.path();
        }
    }
}

TEST_F(Toolchain, CompilerProbeAndItsNote) {
    EXPECT_FALSE(host_system_compiler_ready());
    EXPECT_EQ(g_host.toolchain_note,
              "A C compiler is required to build the game. Install gcc or clang with your package manager, then "
              "reopen this app.");
    host_state_reset();
    make_program(tools, "cc", "case \"$1\" in --version) exit 0;; esac\nexit 1\n");
    EXPECT_FALSE(host_system_compiler_ready()) << "cc cannot link";
    host_state_reset();
    make_program(tools, "cc");
    EXPECT_TRUE(host_system_compiler_ready());
    EXPECT_EQ(g_host.toolchain_note, "");
    EXPECT_TRUE(fs::is_empty(tmp)) << "scratch files are removed";
}

}  // namespace

}  // namespace toolchain_test
