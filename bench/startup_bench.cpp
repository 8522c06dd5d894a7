// Start-up diagnostics: the cost of one launch-timing scope and of building the last-run report.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "frontend/startup/reports/crash_trace.h"
#include "frontend/startup/reports/launch_timing.h"

namespace {

void BM_LaunchTimingScope(benchmark::State& state) {
    PSXZorvV4::HostLaunchTimingRing ring;
    for (auto _ : state) {
        PSXZorvV4::HostLaunchTimingScope scope(PSXZorvV4::commit, "package", "feature", ring);
        scope.set_ok();
    }
}
BENCHMARK(BM_LaunchTimingScope);

// The report is written into a temporary working folder.
void BM_LastRunReport(benchmark::State& state) {
    char pattern[] = "/tmp/psxzorv-bench-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    for (auto _ : state) psx_crash_trace_dump("bench");
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LastRunReport);

}  // namespace
