// A guest test program loaded into RAM as a loader would, and run through the fallback dispatcher
// to its halt loop.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/bios/ps1_exe.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

constexpr uint32_t kGuestHaltBranch = 0x1000FFFFu;  // b . (crt0's _halt)

// Loads `name`.exe's text; its entry and halt loop, or false with the parser's error.
inline bool load_guest_program(const char* name, uint32_t* entry, uint32_t* halt, std::string* error) {
    const auto exe = PSXZorv::PS1ExeParser::parse_file(std::string(PSXZORV_GUEST_DIR) + "/" + name + ".exe", *error);
    if (!exe) return false;
    const uint32_t base = exe->header.load_address();
    *halt = 0;
    for (size_t i = 0; i + 4 <= exe->text.size(); i += 4) {
        uint32_t w;
        std::memcpy(&w, exe->text.data() + i, 4);
        psx_write_word(base + uint32_t(i), w);
        if (w == kGuestHaltBranch && *halt == 0) *halt = base + uint32_t(i);
    }
    dirty_ram_mark_executable_range(base & 0x1FFFFFFF, uint32_t(exe->text.size()));
    *entry = exe->header.entry_pc();
    return true;
}

// Runs the loaded program from entry to its halt loop.
inline void run_guest_to_halt(CPUState* cpu, uint32_t entry, uint32_t halt) {
    uint32_t pc = entry;
    while (pc != halt && pc != 0) {
        dirty_ram_dispatch(cpu, pc, halt);
        pc = cpu->pc;
    }
}

// A zeroed CPU on the guest memory with `name` loaded: its entry and halt loop, or false with the
// benchmark skipped when the program is missing.
inline bool prepare_guest_cpu(benchmark::State& state, const char* name, CPUState* cpu, uint32_t* entry, uint32_t* halt) {
    std::memset(cpu, 0, sizeof *cpu);
    memory_install_cpu_accessors(cpu);
    cpu->ld_which = 32;
    std::string error;
    if (load_guest_program(name, entry, halt, &error)) return true;
    state.SkipWithError((std::string(name) + " guest program missing: " + error).c_str());
    return false;
}
