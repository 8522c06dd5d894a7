// Wall time of the setup host's --prepare on the demo disc, split into generate and the
// incremental rebuild (counters), and of the hand-over to a built product.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "setup/child_process.h"

#if defined(PSXZORV_SETUP_HOST) && defined(PSXZORV_CODEGEN_CLI)

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A project whose build wraps this build's product (as the setup test's project does).
fs::path make_demo_project() {
    std::string pattern = (fs::temp_directory_path() / "psxzorv-setup-bench-XXXXXX").string();
    const fs::path root = mkdtemp(pattern.data());
    put(root / "game.toml", "[game]\n");
    put(root / "psxzorv" / "psxzorv_cli.py", get(PSXZORV_CODEGEN_CLI));
    put(root / "CMakeLists.txt",
        "cmake_minimum_required(VERSION 3.25)\nproject(prepared_product NONE)\n"
        "add_custom_target(psxzorv ALL\n"
        "  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bios\n"
        "  COMMAND ${CMAKE_COMMAND} -E copy " PSXZORV_OPENBIOS " ${CMAKE_BINARY_DIR}/bios/openbios.bin\n"
        "  COMMAND ${CMAKE_COMMAND} -E create_symlink " PSXZORV_PRODUCT " ${CMAKE_BINARY_DIR}/psxzorv)\n");
    put(root / "build-release" / "bios" / "openbios.bin", get(PSXZORV_OPENBIOS));
    return root;
}

// Runs the setup host in `root`; returns the seconds from start to each of the two marker lines
// and to the end.
struct Split {
    double generate = 0, total = 0;
    bool ok = false;  // the setup host ran and exited with status 0
};

Split run_setup(const fs::path& root, const std::vector<std::string>& args) {
    const fs::path previous = fs::current_path();
    fs::current_path(root);
    std::vector<std::string> argv = {PSXZORV_SETUP_HOST};
    argv.insert(argv.end(), args.begin(), args.end());
    int fd = -1, error = 0;
    const Clock::time_point start = Clock::now();
    const int pid = spawn_with_pipe(argv, &fd, &error);
    Split split;
    if (pid > 0) {
        FILE* in = fdopen(fd, "r");
        char line[4096];
        while (in != nullptr && std::fgets(line, sizeof line, in) != nullptr) {
            if (std::string(line).find("Generate complete") != std::string::npos) {
                split.generate = std::chrono::duration<double>(Clock::now() - start).count();
            }
        }
        if (in != nullptr) std::fclose(in);
        split.ok = wait_child(pid) == 0;
    }
    split.total = std::chrono::duration<double>(Clock::now() - start).count();
    fs::current_path(previous);
    return split;
}

void BM_SetupPrepareDemoDisc(benchmark::State& state) {
    const fs::path root = make_demo_project();
    const std::string disc = std::string(PSXZORV_DEMO_DIR) + "/demo.cue";
    if (!run_setup(root, {"--prepare", "--disc", disc}).ok) {  // configures the build once
        state.SkipWithError("--prepare failed on the demo disc");
        fs::remove_all(root);
        return;
    }
    double generate = 0, rebuild = 0;
    for (auto _ : state) {
        fs::remove_all(root / "generated");
        fs::remove(root / "build-release" / "psxzorv");
        const Split split = run_setup(root, {"--prepare", "--disc", disc});
        if (!split.ok) {
            state.SkipWithError("--prepare failed on the demo disc");
            break;
        }
        generate += split.generate;
        rebuild += split.total - split.generate;
        state.SetIterationTime(split.total);
    }
    state.counters["generate_s"] = benchmark::Counter(generate, benchmark::Counter::kAvgIterations);
    state.counters["rebuild_s"] = benchmark::Counter(rebuild, benchmark::Counter::kAvgIterations);
    fs::remove_all(root);
}
BENCHMARK(BM_SetupPrepareDemoDisc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From the setup host's start to the end of a product that does nothing: the forward decision,
// the sidecar copies and the exec.
void BM_SetupHandOver(benchmark::State& state) {
    const fs::path root = make_demo_project();
    put(root / "generated" / "SLES_098.46_dispatch.c", "\n");
    put(root / "psxzorv" / "generated" / "OpenBIOS_full.c", "\n");
    put(root / "psxzorv" / "generated" / "OpenBIOS_dispatch.c", "OpenBIOS_psx_bios_backend\n");
    fs::create_symlink("/bin/true", root / "build-release" / "psxzorv");
    for (auto _ : state) state.SetIterationTime(run_setup(root, {"--headless"}).total);
    fs::remove_all(root);
}
BENCHMARK(BM_SetupHandOver)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

#endif
