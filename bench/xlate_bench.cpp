// The text translation's dispatch hook on the interpreter: guest instructions per second of the
// recursive guest program (a call every few instructions) run through the interpreter-backed
// code module with the hook registered and translation off (range(0) 0), and with tables loaded
// whose entries the program never passes (1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "guest/guest.h"
#include "guest_program.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/icache.h"
#include "runtime/trace/fntrace.h"
#include "text/dispatch/xlate_dispatch.h"
#include "text/tables/xlate_state.h"
#include "timed_pass.h"

namespace {

namespace fs = std::filesystem;

const PsxBiosImage kImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "bench", 1, 0};
const PsxBiosBackend kBackend = {&kImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call, nullptr, 0,
                                 nullptr, 0, nullptr};

void BM_InterpreterTextTranslation(benchmark::State& state) {
    CPUState cpu;
    uint32_t entry = 0, halt = 0;
    if (!prepare_guest_cpu(state, "recursive", &cpu, &entry, &halt)) return;
    psx_bios_activate(&kBackend);
    const fs::path base = fs::temp_directory_path() / ("psxzorv-xlate-bench-" + std::to_string(getpid()));
    xlate_state_reset();
    if (state.range(0) == 1) {
        fs::create_directories(base / "translations");
        std::ofstream(base / "translations" / "t.toml")
            << "[[entry]]\nsrc_hex = \"8341834383458347\"\nen = \"Hi\"\n"
               "[[entry]]\nsrc_hex = \"616263\"\nen = \"ABC\"\n";
        text_xlate_init(base.c_str(), "en");
    }
    g_fntrace_text_hook = text_xlate_on_dispatch;
    psx_icache_reset();
    g_psx_icache_active = 0;
    auto pass = [&] {
        cpu.r[29] = GUEST_STACK_TOP;
        cpu.r[31] = halt;
        psx_interp_backend_dispatch_call(&cpu, entry, halt);
    };
    pass();
    const uint64_t first = g_dirty_ram_insns_run;
    for (auto _ : state) timed_pass(pass);
    const uint64_t instructions = g_dirty_ram_insns_run - first;
    g_fntrace_text_hook = nullptr;
    xlate_state_reset();
    psx_bios_activate(nullptr);
    fs::remove_all(base);
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["guest_insns_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpreterTextTranslation)->ArgName("tables")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
