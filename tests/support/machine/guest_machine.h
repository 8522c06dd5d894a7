// Running a guest test program: load its EXE into RAM, give the bus a CPU and interpret it until
// crt0's halt loop.
#pragma once

#include <cstdint>

#include "runtime/bios/bios_registry.h"
#include "runtime/cpu_state.h"

namespace testsupport {

struct GuestProgram {
    uint32_t entry = 0;  // 0 when the program could not be parsed
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t halt = 0;  // crt0's halt loop (b .), 0 when the text has none
};

// Stores the program's text through the bus as a loader would and marks its pages as interpreted
// code. A program that cannot be parsed is a test failure.
GuestProgram load_guest_program(const char* name);

// The word at a guest address, read without side effects.
uint32_t guest_word(uint32_t address);

// A zeroed CPU context made the bus's CPU, no load delay pending.
void install_guest_cpu(CPUState& cpu);

// The interrupt controller and the bus see the context's Cause and SR.
void route_guest_interrupts(CPUState& cpu);

// Interprets from the program's entry until it reaches the halt loop, at most `max_runs`
// dispatches, then checks the done marker crt0 leaves once main has returned. Failures are fatal:
// call it inside ASSERT_NO_FATAL_FAILURE.
void run_guest_to_halt(CPUState& cpu, const GuestProgram& program, int max_runs);

// Interprets one instruction at a time from the program's entry until crt0's done marker is set,
// at most `max_steps` instructions; an instruction the interpreter does not support is a test failure.
void step_guest_to_done(CPUState& cpu, const GuestProgram& program, int max_steps);

// The code module's dispatch of a guest's own exception handler: the interpreter from `pc` on until
// the handler's RFE ends the delivery; a handler still running after 1,000 dispatches is a test
// failure.
void interpret_handler(CPUState* cpu, uint32_t pc);
// A code module whose only service is that dispatch; each dispatch adds one to
// `g_handler_dispatches`, which a test sets to 0 before the run it counts.
extern const PsxBiosBackend kHandlerInterpreter;
extern int g_handler_dispatches;

}  // namespace testsupport
