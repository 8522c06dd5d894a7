// Running a guest test program on the interpreter.
#include "support/machine/guest_machine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "guest/guest.h"
#include "runtime/bios/ps1_exe.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

namespace testsupport {

namespace {

constexpr uint32_t kHaltBranch = 0x1000FFFFu;  // b . (crt0's _halt)

const PsxBiosImage kNoImage = {};

}  // namespace

void interpret_handler(CPUState* cpu, uint32_t pc) {
    for (int i = 0; i < 1000; ++i) {
        if (dirty_ram_dispatch(cpu, pc, 0) != 1 || cpu->pc == 0) return;
        pc = cpu->pc;
    }
    ADD_FAILURE() << "the handler never returned";
}

int g_handler_dispatches = 0;

namespace {

void count_and_interpret(CPUState* cpu, uint32_t pc) {
    ++g_handler_dispatches;
    interpret_handler(cpu, pc);
}

}  // namespace

extern const PsxBiosBackend kHandlerInterpreter = {&kNoImage, count_and_interpret, nullptr, nullptr, 0, nullptr, 0,
                                                   nullptr};

GuestProgram load_guest_program(const char* name) {
    std::string error;
    auto exe = PSXZorv::PS1ExeParser::parse_file(std::string(PSXZORV_GUEST_DIR "/").append(name).append(".exe"), error);
    EXPECT_TRUE(exe.has_value()) << error;
    if (!exe) return {};
    GuestProgram program;
    program.entry = exe->header.entry_pc();
    program.base = exe->header.load_address();
    program.size = uint32_t(exe->text.size());
    for (uint32_t i = 0; i < program.size; ++i) psx_write_byte(program.base + i, exe->text[i]);
    dirty_ram_mark_executable_range(program.base & 0x1FFFFFFF, program.size);
    for (uint32_t i = 0; i + 4 <= program.size && program.halt == 0; i += 4) {
        if (guest_word(program.base + i) == kHaltBranch) program.halt = program.base + i;
    }
    return program;
}

uint32_t guest_word(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address, &v);
    return v;
}

void install_guest_cpu(CPUState& cpu) {
    std::memset(&cpu, 0, sizeof cpu);
    memory_install_cpu_accessors(&cpu);
    cpu.ld_which = 32;
}

void route_guest_interrupts(CPUState& cpu) {
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
}

void run_guest_to_halt(CPUState& cpu, const GuestProgram& program, int max_runs) {
    ASSERT_NE(program.entry, 0u);
    ASSERT_NE(program.halt, 0u) << "no _halt";
    uint32_t pc = program.entry;
    for (int i = 0; i < max_runs && pc != program.halt; ++i) {
        ASSERT_EQ(dirty_ram_dispatch(&cpu, pc, program.halt), 1) << std::hex << pc;
        pc = cpu.pc;
        ASSERT_NE(pc, 0u);
    }
    ASSERT_EQ(guest_word(GUEST_DONE_ADDR), GUEST_DONE_MAGIC) << "main did not return";
}

void step_guest_to_done(CPUState& cpu, const GuestProgram& program, int max_steps) {
    uint32_t pc = program.entry;
    for (int i = 0; i < max_steps && guest_word(GUEST_DONE_ADDR) != GUEST_DONE_MAGIC; ++i) {
        uint32_t next = 0;
        pc = exec_one(&cpu, pc, &next) ? cpu.pc : next;
        if (interp_unsupported()) {
            ADD_FAILURE() << std::hex << interp_unsupported_pc();
            return;
        }
    }
}

}  // namespace testsupport
