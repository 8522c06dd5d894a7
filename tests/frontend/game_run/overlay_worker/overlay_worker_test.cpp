// Overlay worker: where captures are stored, the compile tier it sets up, the compiler run without a
// shell, and the thread's start, join and refusal.
#include "frontend/game_run/overlay_worker/overlay_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <sys/stat.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include "config/folders.h"
#include "frontend/game_run/overlay_worker/overlay_capture_location.h"
#include "frontend/game_run/overlay_worker/overlay_worker_start.h"
#include "frontend/startup/config_steps/overlay_worker_inputs.h"
#include "runtime/coherence/autocompile.h"
#include "runtime/coherence/autocompile_toolchain.h"
#include "runtime/coherence/code_provider.h"
#include "support/bounded_run.h"
#include "tests/frontend/startup_fixture.h"
#include "state/start_refusal_record.h"

namespace overlay_worker_test {

namespace fs = std::filesystem;

namespace {

const char* const kWorkerEnv[] = {"PSX_OVERLAY_CAPTURES", "PSX_OVERLAY_CAPTURE_ROOT", "PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN",
                                  "PSX_OVERLAY_AUTOCOMPILE_CMD", "PSX_OVERLAY_AUTOCOMPILE_OFF",
                                  "PSX_OVERLAY_AUTOCOMPILE_CWD", "APPIMAGE"};

class OverlayWorker : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override {
        clear();
        overlay_worker_set_thread_create(nullptr);
        overlay_worker_join_dropping_failure();
        autocompile_reset_for_test();
        psx_start_refusal_reset();
    }
    static void clear() {
        for (const char* name : kWorkerEnv) unsetenv(name);
        psx_set_data_dir({});
        overlay_worker_inputs_reset();
    }
    // Inputs for a program installed at <folder>/game/bin with the project root <folder>/game.
    OverlayWorkerJob inputs() {
        fs::create_directories(program_folder());
        OverlayWorkerJob in;
        in.argv0 = (program_folder() / "psxzorv").string();
        in.base_folder = folder / "game";
        in.title_id = "T";
        return in;
    }
    fs::path program_folder() const { return folder / "game" / "bin"; }
    fs::path toolchain() const { return program_folder() / "overlay_toolchain"; }
    // A toolchain whose python3 writes each argument it receives on one line of `out`.
    void install_recording_toolchain(const fs::path& out) {
        write_file(toolchain() / "python/bin/python3", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + out.string() + "'\n");
        chmod((toolchain() / "python/bin/python3").c_str(), 0755);
    }
    struct Output {
        std::string out;
        std::string err;
        std::string failure;
    };
    static Output run(const OverlayWorkerJob& in) {
        Output o;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            overlay_worker_body(in);
        } catch (const std::exception& e) {
            o.failure = e.what();
        }
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        return o;
    }
    // Runs the worker, which must enable compiling, then asks for one compile and polls it to its end.
    static void compile_to_end(const OverlayWorkerJob& in) {
        const Output o = run(in);
        ASSERT_EQ(o.failure, "");
        ASSERT_NE(o.out.find("autocompile enabled"), std::string::npos) << o.out;
        ASSERT_EQ(autocompile_request(), 1);
        for (int i = 0; i < 5000 && autocompile_busy(); ++i) {
            autocompile_poll_main();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    TempFolder folder;
};

TEST_F(OverlayWorker, CaptureLocationFromEnvironmentAndFiles) {
    const fs::path root = folder.path();
    const fs::path base = root / "a/b/project";
    const fs::path program = root / "a/b/c/bin";
    fs::create_directories(base);
    fs::create_directories(program);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // relative to the temporary folder
        const char* store_env;
        const char* root_env;
        fs::path store;
    };
    const std::vector<Case> cases = {
        {"nothing anywhere", {}, nullptr, nullptr, program / "overlay_captures.json"},
        {"quoted root two folders above the program, blanks around '='",
         {{"a/b/.psxzorv.env", "# captures\nPSX_OVERLAY_CAPTURE_ROOT = 'caps'\n"}}, nullptr, nullptr,
         root / "a/b/caps/T/overlay_captures.json"},
        {"a file without either key does not stop the search",
         {{"a/b/project/.psxzorv.env", "OTHER=1\nnot a pair\n"}, {"a/b/project/.env", "PSX_OVERLAY_CAPTURES=\"s.json\"\n"}},
         nullptr, nullptr, base / "s.json"},
        {"the project's file comes before the program's folders",
         {{"a/b/project/.psxzorv.env", "PSX_OVERLAY_CAPTURES=first.json\nPSX_OVERLAY_CAPTURES=later.json\n"},
          {"a/b/c/bin/.psxzorv.env", "PSX_OVERLAY_CAPTURES=program.json\n"}},
         nullptr, nullptr, base / "later.json"},
        {"the environment wins over files", {{"a/b/project/.env", "PSX_OVERLAY_CAPTURES=file.json\n"}}, "/abs/env.json",
         nullptr, "/abs/env.json"},
        {"an empty variable counts as unset", {{"a/b/c/.psxzorv.env", "PSX_OVERLAY_CAPTURES=up.json\n"}}, "", "",
         root / "a/b/c/up.json"},
        {"a relative root from the environment is taken against the project", {}, nullptr, "roots",
         base / "roots/T/overlay_captures.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [file, text] : c.files) write_file(root / file, text);
        if (c.store_env) setenv("PSX_OVERLAY_CAPTURES", c.store_env, 1);
        if (c.root_env) setenv("PSX_OVERLAY_CAPTURE_ROOT", c.root_env, 1);
        const OverlayCaptureLocation location = find_overlay_capture_location(base, program);
        EXPECT_EQ(overlay_capture_store_path(location, "T", program), c.store);
        for (const auto& [file, text] : c.files) fs::remove(root / file);
        clear();
    }
}

TEST_F(OverlayWorker, EnvironmentFileSearchStopsAfterEightFolders) {
    const fs::path program = folder / "1/2/3/4/5/6/7/8/bin";
    fs::create_directories(program);
    write_file(folder / "1/.psxzorv.env", "PSX_OVERLAY_CAPTURES=/too/far.json\n");
    EXPECT_EQ(overlay_capture_store_path(find_overlay_capture_location(folder / "none", program), "T", program),
              program / "overlay_captures.json");
    write_file(folder / "1/2/.psxzorv.env", "PSX_OVERLAY_CAPTURES=/eighth.json\n");
    EXPECT_EQ(overlay_capture_store_path(find_overlay_capture_location(folder / "none", program), "T", program),
              "/eighth.json");
}

// Environment files are found by their name: one of another user's, one others can write, one in
// a folder others can write, a link or a FIFO is passed over with one line and the search goes on.
TEST_F(OverlayWorker, EnvironmentFilesThePlayerCannotTrustArePassedOver) {
    const fs::path root = folder.path();
    const fs::path base = root / "a/b/project";
    const fs::path program = root / "a/b/c/bin";
    fs::create_directories(base);
    fs::create_directories(program);
    const fs::path beside = program / ".psxzorv.env";
    const fs::path above = root / "a/b/.psxzorv.env";
    const std::string planted = "PSX_OVERLAY_CAPTURES=/home/player/thesis.txt\n";
    struct Case {
        const char* label;
        std::function<void()> plant;
        std::string line;  // the one line said, after "psxzorv: passing over "
    };
    std::vector<Case> cases = {
        {"writable by every user", [&] { write_file(beside, planted); fs::permissions(beside, fs::perms(0666)); },
         beside.string() + ": " + beside.string() + " is writable by every user"},
        {"in a folder others can write",
         [&] { write_file(above, planted); fs::permissions(root / "a/b", fs::perms(0777)); },
         above.string() + ": " + (root / "a/b").string() + " is writable by every user"},
        {"above a folder climbed through that its group can write",
         [&] { write_file(above, planted); fs::permissions(root / "a/b/c", fs::perms(0775)); },
         above.string() + ": " + (root / "a/b/c").string() + " is writable by its group"},
        {"a link to an endless file", [&] { fs::create_symlink("/dev/zero", beside); },
         beside.string() + ": " + beside.string() + " is a symbolic link"},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(beside.c_str(), 0644), 0); chmod(beside.c_str(), 0644); },
         beside.string() + ": it is not a regular file"},
        {"larger than an environment file", [&] { write_file(beside, planted + std::string(64 << 10, '#')); },
         beside.string() + ": it is larger than 64 KiB"},
    };
    if (geteuid() == 0) {
        cases.push_back({"another user's", [&] { write_file(beside, planted); ASSERT_EQ(chown(beside.c_str(), 4242, 4242), 0); },
                         beside.string() + ": " + beside.string() + " belongs to another user (uid 4242)"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.plant();
        // In a child with a time limit: a search that waits on the FIFO fails here instead of hanging.
        const testsupport::BoundedRun run = testsupport::run_bounded([&] {
            std::printf("%s\n", overlay_capture_store_path(find_overlay_capture_location(base, program), "T", program).c_str());
            std::fflush(stdout);
            return 0;
        });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.output, "psxzorv: passing over " + c.line + "\n" + (program / "overlay_captures.json").string() + "\n");
        fs::remove(beside);
        fs::remove(above);
        for (const char* changed : {"a/b", "a/b/c"}) fs::permissions(root / changed, fs::perms(0755));
    }
}

// A program started by a path through ".." climbs the folders as they lie on disc: never into the
// working folder that the path text passes through.
TEST_F(OverlayWorker, EnvironmentFileSearchClimbsTheRealFolders) {
    const fs::path root = folder.path();
    fs::create_directories(root / "inst/bin");
    write_file(root / "work/.psxzorv.env", "PSX_OVERLAY_CAPTURES=/work/planted.json\n");
    const fs::path program = root / "work/../inst/bin";
    EXPECT_EQ(overlay_capture_store_path(find_overlay_capture_location(root / "none", program), "T", program),
              program / "overlay_captures.json");
    write_file(root / "inst/.psxzorv.env", "PSX_OVERLAY_CAPTURES=/inst/mine.json\n");
    EXPECT_EQ(overlay_capture_store_path(find_overlay_capture_location(root / "none", program), "T", program),
              "/inst/mine.json");
}

TEST_F(OverlayWorker, BlocklistLineCountsEntries) {
    OverlayWorkerJob in = inputs();
    EXPECT_EQ(run(in).out.find("blocklist"), std::string::npos);
    in.native_block = {0x80010000u};
    EXPECT_NE(run(in).out.find("psxzorv: overlay native blocklist seeded with 1 entry\n"), std::string::npos);
    in.native_block = {1, 2, 3};
    EXPECT_NE(run(in).out.find("psxzorv: overlay native blocklist seeded with 3 entries\n"), std::string::npos);
}

TEST_F(OverlayWorker, StoreLineAndFallbacks) {
    const OverlayWorkerJob in = inputs();
    const std::string fallback = (program_folder() / "overlay_captures.json").string();
    EXPECT_EQ(run(in).out.rfind("psxzorv: additive overlay capture store = " + fallback + " (+ .d history)\n", 0), 0u);

    // A file where the store's folder should be.
    write_file(folder / "blocked", "x");
    setenv("PSX_OVERLAY_CAPTURES", (folder / "blocked/store.json").c_str(), 1);
    Output o = run(in);
    EXPECT_NE(o.err.find("psxzorv: cannot create overlay capture store " + (folder / "blocked").string() + ": "),
              std::string::npos);
    EXPECT_NE(o.out.find("store = " + fallback + " "), std::string::npos);

    // A path the capture service refuses: retried in the program folder.
    const std::string long_name = (folder / std::string(200, 'd') / std::string(200, 'e') / std::string(200, 'f') /
                                   std::string(200, 'g') / "store.json").string();
    setenv("PSX_OVERLAY_CAPTURES", long_name.c_str(), 1);
    o = run(in);
    EXPECT_TRUE(o.failure.empty());
    EXPECT_NE(o.err.find("psxzorv: overlay capture path is too long"), std::string::npos);
    EXPECT_NE(o.out.find("store = " + fallback + " "), std::string::npos);
}

TEST_F(OverlayWorker, CompilerPathFaultsFailTheWorker) {
    const OverlayWorkerJob in = inputs();
    const std::string digest(64, 'a');
    struct Case {
        const char* name;
        std::string compiler_txt;
        std::string store_digest;  // "" leaves no compiler-store.sha256
        std::string failure;
    };
    const std::vector<Case> cases = {
        {"relative compiler missing", "bin/cc \r\n", "", "bundled overlay compiler is missing: " + (toolchain() / "bin/cc").string()},
        {"absolute compiler missing is no failure", "/no/such/cc\n", "", ""},
        {"digest with upper-case hex", "/x/overlay-clang-" + digest + "/bin/clang.exe", std::string(64, 'A') + "\n",
         "shared overlay compiler unavailable or corrupt: " + (toolchain() / "compiler-store.sha256").string() +
             "; re-run the Tallyloom with --repair-shared-toolchain, or rebuild as portable"},
        {"digest followed by more", "/x/overlay-clang-" + digest + "/bin/clang.exe", digest + "\nx",
         "shared overlay compiler unavailable or corrupt: " + (toolchain() / "compiler-store.sha256").string()},
        {"compiler outside its store", "/x/overlay-clang-" + std::string(64, 'b') + "/bin/clang.exe", digest + "\n",
         "shared overlay compiler unavailable or corrupt: " + (toolchain() / "compiler.txt").string()},
        {"compiler of the store missing", "/x/overlay-clang-" + digest + "/bin/clang.exe", digest + "\n",
         "shared overlay compiler unavailable or corrupt: /x/overlay-clang-" + digest + "/bin/clang.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(toolchain() / "compiler.txt", c.compiler_txt);
        fs::remove(toolchain() / "compiler-store.sha256");
        if (!c.store_digest.empty()) write_file(toolchain() / "compiler-store.sha256", c.store_digest);
        const Output o = run(in);
        if (c.failure.empty()) {
            EXPECT_EQ(o.failure, "");
        } else {
            EXPECT_EQ(o.failure.rfind(c.failure, 0), 0u) << o.failure;
        }
    }
}

// compiler.txt names a program the worker runs: it, and the bundled compiler it names, are found
// by name beside the program and keep the rule, or are passed over for gcc from PATH.
TEST_F(OverlayWorker, ACompilerNoteOrCompilerThePlayerCannotTrustIsPassedOver) {
    OverlayWorkerJob in = inputs();
    write_file(toolchain() / "python/bin/python3", "");
    setenv("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "1", 1);
    const fs::path note = toolchain() / "compiler.txt";
    const fs::path cc = toolchain() / "bin/cc";
    write_file(cc, "");
    chmod(cc.c_str(), 0755);
    const std::string tier = "psxzorv: gcc tier using bundled toolchain (" + toolchain().string() + ") with ";
    struct Case {
        const char* label;
        std::function<void()> plant;
        std::string with;  // the compiler the tier line names
        std::string line;  // the line that passes a file over, empty for none
    };
    std::vector<Case> cases = {
        {"the player's note and compiler", [&] { write_file(note, "bin/cc\n"); }, cc.string(), ""},
        {"a note writable by every user", [&] { write_file(note, "bin/cc\n"); chmod(note.c_str(), 0666); },
         "gcc from PATH", "psxzorv: passing over " + note.string() + ": " + note.string() + " is writable by every user\n"},
        {"a FIFO as the note", [&] { ASSERT_EQ(mkfifo(note.c_str(), 0644), 0); chmod(note.c_str(), 0644); },
         "gcc from PATH", "psxzorv: passing over " + note.string() + ": it is not a regular file\n"},
        {"a compiler its group can write", [&] { write_file(note, "bin/cc\n"); chmod(cc.c_str(), 0775); },
         "gcc from PATH", "psxzorv: passing over " + cc.string() + " found in the program folder: " + cc.string() +
                              " is writable by its group\n"},
    };
    if (geteuid() == 0) {
        cases.push_back({"another user's note", [&] { write_file(note, "bin/cc\n"); ASSERT_EQ(chown(note.c_str(), 4242, 4242), 0); },
                         "gcc from PATH",
                         "psxzorv: passing over " + note.string() + ": " + note.string() + " belongs to another user (uid 4242)\n"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.plant();
        // In a child with a time limit: a worker that waits on the FIFO fails here instead of hanging.
        const testsupport::BoundedRun child = testsupport::run_bounded([&] {
            const Output o = run(in);
            std::printf("%s%s%s", o.err.c_str(), o.failure.c_str(), o.out.c_str());
            std::fflush(stdout);
            return 0;
        });
        EXPECT_TRUE(child.finished);
        EXPECT_NE(child.output.find(tier + c.with + "\n"), std::string::npos) << child.output;
        if (!c.line.empty()) {
            EXPECT_NE(child.output.find(c.line), std::string::npos) << child.output;
        }
        EXPECT_EQ(child.output.find("passing over") == std::string::npos, c.line.empty()) << child.output;
        fs::remove(note);
        chmod(cc.c_str(), 0755);
    }
}

TEST_F(OverlayWorker, CompileTierLines) {
    OverlayWorkerJob in = inputs();
    write_file(toolchain() / "python/bin/python3", "");
    // The toolchain's headers name a code-generator hash this runtime was not built with.
    write_file(toolchain() / "include/overlay_codegen_hash.h", "#define PSX_OVERLAY_CODEGEN_HASH 0x1234\n");
    const std::string cache = (program_folder() / "cache").string();
    const std::string store = (program_folder() / "overlay_captures.json").string();
    struct Case {
        const char* name;
        const char* backend;
        bool allow_stale;
        const char* env_command;
        bool env_off;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
        int provider;
    };
    const std::string tc = toolchain().string();
    const std::vector<Case> cases = {
        {"toolchain built for another hash", "", false, nullptr, false, {}, {"autocompile enabled", "tier using"},
         OVERLAY_BACKEND_TCC},
        {"stale toolchain allowed", "", true, nullptr, false,
         {"psxzorv: gcc tier using bundled toolchain (" + tc + ") with gcc from PATH\n",
          "psxzorv: overlay autocompile enabled (gcc); cache=" + cache + "; captures=" + store + "\n"},
         {},
         OVERLAY_BACKEND_GCC},
        {"tcc tier", "tcc", true, nullptr, false,
         {"psxzorv: tcc tier using bundled toolchain (" + tc + ")\n", "psxzorv: overlay autocompile enabled (tcc);"}, {},
         OVERLAY_BACKEND_TCC},
        {"command from the environment", "", true, "my-cc x", false,
         {"psxzorv: overlay autocompile command overridden by environment\n", "autocompile enabled (gcc)"}, {},
         OVERLAY_BACKEND_GCC},
        {"compiling switched off", "", true, nullptr, true, {"psxzorv: overlay autocompile disabled by environment\n"},
         {"autocompile enabled"}, OVERLAY_BACKEND_GCC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        in.backend = c.backend;
        if (c.allow_stale) setenv("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "1", 1);
        if (c.env_command) setenv("PSX_OVERLAY_AUTOCOMPILE_CMD", c.env_command, 1);
        if (c.env_off) setenv("PSX_OVERLAY_AUTOCOMPILE_OFF", "yes", 1);
        const Output o = run(in);
        EXPECT_EQ(o.failure, "");
        for (const std::string& line : c.lines) EXPECT_NE(o.out.find(line), std::string::npos) << o.out;
        for (const std::string& text : c.absent) EXPECT_EQ(o.out.find(text), std::string::npos) << o.out;
        if (autocompile_toolchain_available()) {
            EXPECT_EQ(overlay_backend_active(), c.provider);
        }
        clear();
    }
}

TEST_F(OverlayWorker, BuiltCommandOrder) {
    const fs::path t = "/t";
    EXPECT_EQ(overlay_built_compile_command(t, "gcc", "/s.json", "", "/c", "/cc/gcc"),
              (std::vector<std::string>{"/t/python/bin/python3", "/t/compile_overlays.py", "--captures", "/s.json",
                                        "--game-toml", "game.toml", "--recompiler", "/t/psxzorv-game",
                                        "--runtime-include", "/t/include", "--project-root", "/t", "--out-dir", "/c",
                                        "--compiler", "gcc", "--gcc", "/cc/gcc"}));
    const std::vector<std::string> tcc = overlay_built_compile_command(t, "tcc", "/s.json", "/g.toml", "/c", {});
    EXPECT_EQ(tcc[5], "/g.toml");
    EXPECT_EQ(std::vector<std::string>(tcc.end() - 3, tcc.end()), (std::vector<std::string>{"tcc", "--tcc", "/t/tcc/tcc"}));
    EXPECT_EQ(overlay_built_compile_command(t, "gcc", "/s", "", "/c", {}).back(), "gcc");
}

// Paths reach the compiler as single arguments: nothing in them is run.
TEST_F(OverlayWorker, CompilerRunsWithoutAShell) {
    OverlayWorkerJob in = inputs();
    fs::create_directories(in.base_folder);
    const fs::path args_file = folder / "args.txt";
    install_recording_toolchain(args_file);
    setenv("PSX_OVERLAY_ALLOW_STALE_TOOLCHAIN", "1", 1);
    const std::string hostile = "we\"ird 'q' $(touch pwned1) `touch pwned2`; touch pwned3";
    const fs::path store = folder / hostile / "store.json";
    setenv("PSX_OVERLAY_CAPTURES", store.c_str(), 1);
    in.config_path = (folder / "g\"a;me $(touch pwned4).toml").string();
    ASSERT_NO_FATAL_FAILURE(compile_to_end(in));
    char status[4096];
    autocompile_status_json(status, sizeof status);
    ASSERT_NE(std::string(status).find("\"last_exit\":0,"), std::string::npos) << status;
    const std::string args = read_file(args_file);
    EXPECT_NE(args.find("\n--captures\n" + store.string() + "\n--game-toml\n" + in.config_path + "\n"), std::string::npos)
        << args;
    for (const fs::path& where : {in.base_folder, folder.path(), fs::current_path()}) {
        for (const char* name : {"pwned1", "pwned2", "pwned3", "pwned4"}) EXPECT_FALSE(fs::exists(where / name)) << where;
    }
}

// A configured command is the shell's: its operators, variables and redirections work, in the
// project folder, with the compile variables set.
TEST_F(OverlayWorker, ConfiguredCommandRunsThroughTheShell) {
    OverlayWorkerJob in = inputs();
    fs::create_directories(in.base_folder / "sub");
    in.gcc_command_set = true;
    in.gcc_command = "cd sub && printf '%s %s' \"$PSX_OVERLAY_FLAVOR\" \"$PSX_OVERLAY_TITLE\" > out.txt; "
                     "echo PSX_SHARD_RESULT ok=0 failed=0 skipped=0";
    ASSERT_NO_FATAL_FAILURE(compile_to_end(in));
    EXPECT_EQ(read_file(in.base_folder / "sub" / "out.txt"), "0 T");
    EXPECT_EQ(autocompile_shell_command(" \t "), std::vector<std::string>{}) << "blanks configure nothing";
}

TEST_F(OverlayWorker, RunWithoutCommandOrProgram) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(autocompile_request(), 0) << "no command";
    autocompile_configure({(folder / "no-such-compiler").string()}, "");
    EXPECT_EQ(autocompile_request(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("psxzorv: overlay compiler could not start"), std::string::npos);
}

class OverlayWorkerThread : public OverlayWorker {
protected:
    StartupState state_with_overlay_cache(bool on) {
        argv0_ = inputs().argv0;
        argv_[0] = argv0_.data();
        StartupState state;
        state.argc = 1;
        state.argv = argv_;
        state.options.headless = true;
        PSXZorvV4::GameConfig config;
        config.id = "T";
        config.project_root = folder / "game";
        config.runtime.overlay_cache = on;
        state.config = config;
        overlay_worker_inputs_store(config);
        return state;
    }
    std::string argv0_;
    char* argv_[2] = {nullptr, nullptr};
};

int refuse_thread(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST_F(OverlayWorkerThread, NoThreadWithoutOverlayCache) {
    overlay_worker_set_thread_create(refuse_thread);
    EXPECT_TRUE(overlay_worker_start(state_with_overlay_cache(false)));
    EXPECT_TRUE(overlay_worker_join_for_run());
    EXPECT_EQ(psx_start_refusal_kind(), nullptr);
}

TEST_F(OverlayWorkerThread, ThreadCreationFailureRefusesTheStart) {
    overlay_worker_set_thread_create(refuse_thread);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(overlay_worker_start(state_with_overlay_cache(true)));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("psxzorv: overlay cache init failed: the overlay worker thread could not be created: "),
              std::string::npos);
    ASSERT_NE(psx_start_refusal_kind(), nullptr);
    EXPECT_STREQ(psx_start_refusal_kind(), "overlay_cache");
    EXPECT_TRUE(overlay_worker_join_for_run());  // nothing runs, nothing to join
}

TEST_F(OverlayWorkerThread, FailureIsRaisedAtTheJoinForTheRun) {
    write_file(toolchain() / "compiler.txt", "bin/cc\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(overlay_worker_start(state_with_overlay_cache(true)));
    EXPECT_FALSE(overlay_worker_join_for_run());
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("psxzorv: overlay cache init failed: bundled overlay compiler is missing: "), std::string::npos);
    ASSERT_NE(psx_start_refusal_kind(), nullptr);
    EXPECT_STREQ(psx_start_refusal_kind(), "overlay_cache");
}

TEST_F(OverlayWorkerThread, FailureIsDroppedWhenTheStartEnds) {
    write_file(toolchain() / "compiler.txt", "bin/cc\n");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(overlay_worker_start(state_with_overlay_cache(true)));
    overlay_worker_join_dropping_failure();
    EXPECT_TRUE(overlay_worker_join_for_run());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("overlay cache init failed"), std::string::npos);
    EXPECT_EQ(psx_start_refusal_kind(), nullptr);
}

class OverlayWorkerRun : public StartupRun {};

// The process refuses the start and leaves the refusal in its last-run report.
TEST_F(OverlayWorkerRun, WorkerFailureEndsTheRunWithTheRefusal) {
    write_file(install / "game.toml",
               "[game]\nname = \"Test Title\"\nid = \"SLUS-00001\"\nexe = \"MAIN.EXE\"\nload_address = \"80010000\"\n"
               "text_size = \"0\"\n[recompiler]\nseeds = \"seeds.txt\"\n[runtime]\noverlay_cache = true\n");
    write_file(install / "overlay_toolchain/compiler.txt", "bin/missing-cc\n");
    const RunResult r = run_host({"--headless"});
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("psxzorv: overlay cache init failed: bundled overlay compiler is missing: "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("psxzorv: start refused (overlay_cache)\n"), std::string::npos) << r.err;
    const nlohmann::json report = this->report();
    ASSERT_TRUE(report["start_refused"].is_object()) << report.dump(2);
    EXPECT_EQ(report["start_refused"]["title"], "Game could not start");
    EXPECT_NE(report["start_refused"]["message"].get<std::string>().find(
                  "The cache of compiled game code could not be prepared, so the game cannot start.\n\n"),
              std::string::npos);
}

}  // namespace

}  // namespace overlay_worker_test
