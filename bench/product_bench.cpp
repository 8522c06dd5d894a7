// The whole product on the demo disc, headless, as a player starts it: wall time of a run from
// process start to exit, the time to the first guest instruction (the "executing from" line), and
// guest instructions and frames per second from the run's last-run report. Argument 1 runs with
// rewind on (PSX_REWIND=1), to compare the frame time with rewind off.
#if defined(PSXZORV_PRODUCT) && defined(PSXZORV_OPENBIOS) && defined(PSXZORV_DEMO_DIR)
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "frontend/program_runner.h"

namespace {

void BM_ProductDemoDiscHeadless(benchmark::State& state) {
    TempFolder install;
    std::ifstream bios(PSXZORV_OPENBIOS, std::ios::binary);
    std::stringstream bytes;
    bytes << bios.rdbuf();
    write_file(install / "bios" / "openbios.bin", bytes.str());
    double first_instruction_s = 0, insns = 0, frames = 0, wall_s = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ProgramRun run(PSXZORV_PRODUCT, install.path(), install.path(),
                       {"--headless", "--data-dir", (install / "data").string(), "--disc",
                        std::string(PSXZORV_DEMO_DIR) + "/demo.iso"},
                       state.range(0) != 0 ? std::map<std::string, std::string>{{"PSX_REWIND", "1"}}
                                           : std::map<std::string, std::string>{});
        if (!run.wait_for_output("executing from PC=")) {
            state.SkipWithError("the product did not start the guest");
            break;
        }
        first_instruction_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (run.finish().exit_status != 0) {
            state.SkipWithError("the product run failed");
            break;
        }
        wall_s += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const nlohmann::json report = nlohmann::json::parse(read_file(install / "psx_last_run_report.json"));
        insns += report["interp_detail"]["interpreter"]["insns_run"].get<double>();
        frames += report["frame"].get<double>();
    }
    const double runs = double(state.iterations());
    state.counters["start_to_first_insn_ms"] = 1000.0 * first_instruction_s / runs;
    state.counters["guest_insns_per_s"] = insns / wall_s;
    state.counters["frames_per_s"] = frames / wall_s;
    // After the first guest instruction: the frames themselves, without the start-up.
    state.counters["run_ms_per_frame"] = 1000.0 * (wall_s - first_instruction_s) / frames;
}
BENCHMARK(BM_ProductDemoDiscHeadless)->ArgName("rewind")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
#endif
