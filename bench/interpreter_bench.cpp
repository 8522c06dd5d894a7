// Interpreter speed: guest instructions per second on the crc32 guest program, run through the
// fallback dispatcher with cycle charging, interrupt checks and the memory bus in place.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "runtime/dirty_ram.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory.h"
#include "runtime/ps1_exe.h"

namespace {

constexpr uint32_t kHaltBranch = 0x1000FFFFu;  // b . (crt0's _halt)

void BM_InterpreterCrc32Program(benchmark::State& state) {
    std::string error;
    const auto exe = PSXZorv::PS1ExeParser::parse_file(std::string(PSXZORV_GUEST_DIR) + "/crc32.exe", error);
    if (!exe) {
        state.SkipWithError(("crc32 guest program missing: " + error).c_str());
        return;
    }
    const uint32_t base = exe->header.load_address();
    uint32_t halt = 0;
    for (size_t i = 0; i + 4 <= exe->text.size(); i += 4) {
        uint32_t w;
        std::memcpy(&w, exe->text.data() + i, 4);
        psx_write_word(base + uint32_t(i), w);
        if (w == kHaltBranch && halt == 0) halt = base + uint32_t(i);
    }
    dirty_ram_mark_executable_range(base & 0x1FFFFFFF, uint32_t(exe->text.size()));

    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    cpu.read_word = psx_read_word;
    cpu.write_word = psx_write_word;
    cpu.read_half = psx_read_half;
    cpu.write_half = psx_write_half;
    cpu.read_byte = psx_read_byte;
    cpu.write_byte = psx_write_byte;
    cpu.ld_which = 32;

    const uint64_t first = g_dirty_ram_insns_run;
    for (auto _ : state) {
        uint32_t pc = exe->header.entry_pc();
        while (pc != halt && pc != 0) {
            dirty_ram_dispatch(&cpu, pc, halt);
            pc = cpu.pc;
        }
    }
    const uint64_t instructions = g_dirty_ram_insns_run - first;
    state.SetItemsProcessed(int64_t(instructions));
    state.counters["guest_insns_per_s"] = benchmark::Counter(double(instructions), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InterpreterCrc32Program)->Unit(benchmark::kMicrosecond);

}  // namespace
