// The open BIOS machine without a test framework (shared by the tests and the benchmark): the BIOS
// image as the ROM, the real clock, interrupt controller and GPU (software renderer), the fake
// drive, and a code module whose dispatch interprets every guest address; putchar at the A0/B0
// entries (A0:3C, B0:3D) reaches the guest text output.
#pragma once

#include <cstdint>
#include <cstring>

#include "fake_cdrom_drive.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/cpu_state.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"

namespace openbios_test {

// A run that goes past this many instructions has run away.
constexpr uint64_t kInstructionBudget = 100'000'000;
constexpr uint32_t kResetPc = 0xBFC00000u;

inline uint64_t g_instructions = 0;
// Set when a run stopped early: the pc and whether an unsupported instruction (else the budget) did it.
inline bool g_aborted = false;
inline uint32_t g_abort_pc = 0;
inline bool g_abort_unsupported = false;

// Interprets from pc until control reaches `stop` (a call's return address) or address 0.
inline void interpret(CPUState* cpu, uint32_t pc, uint32_t stop) {
    for (;;) {
        if (g_aborted || pc == 0 || pc == stop) {
            cpu->pc = g_aborted ? 0 : pc;
            return;
        }
        const uint32_t physical = pc & 0x1FFFFFFFu;
        if ((physical == 0xA0 && cpu->r[9] == 0x3C) || (physical == 0xB0 && cpu->r[9] == 0x3D))
            psx_guest_tty_putchar(int(cpu->r[4] & 0xFF));
        uint32_t next = pc + 4;
        const int moved = exec_one_fetched_context(cpu, pc, fetch_word(pc), &next, 0, 0, 0);
        if (++g_instructions > kInstructionBudget || (moved && interp_unsupported())) {
            g_aborted = true;
            g_abort_pc = pc;
            g_abort_unsupported = interp_unsupported() != 0;
            continue;
        }
        if (!moved) {
            pc = next;
            continue;
        }
        if (g_rfe_escape_pending) psx_rfe_escape_check(cpu);
        const uint32_t target = cpu->pc;
        if (target != 0) {
            psx_check_interrupts_at(cpu, target);
            if (cpu->pc == 0) cpu->pc = target;
        }
        pc = cpu->pc;
    }
}

inline void dispatch(CPUState* cpu, uint32_t pc) { interpret(cpu, pc, 0); }

// A call returns with pc 0 once control is back at its return address.
inline void dispatch_call(CPUState* cpu, uint32_t target, uint32_t return_address) {
    interpret(cpu, target, return_address);
    if (cpu->pc == return_address) cpu->pc = 0;
}

inline const PsxBiosImage kImage = {};
inline const PsxBiosBackend kBackend = {&kImage, dispatch, dispatch_call, nullptr, 0, nullptr, 0, nullptr};

// Power-on: RAM, ROM from the BIOS file, CPU, interrupts, GPU, an empty drive, no text printed.
inline void machine_reset(CPUState& cpu, const char* bios_path) {
    psx_mod_set_main_ram_8mb(0);
    memory_init(bios_path);
    std::memset(&cpu, 0, sizeof cpu);
    memory_install_cpu_accessors(&cpu);
    cpu.ld_which = 32;
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    interrupts_init();
    gr_install_table(nullptr, GR_BACKEND_SOFTWARE);
    gr_init(gpu_get_vram_ptr());
    gpu_init();
    gpu_register_runtime_hooks();
    fake_cdrom::install();
    psx_guest_tty_reset();
    psx_bios_activate(&kBackend);
    g_instructions = 0;
    g_aborted = false;
}

// Undoes the registrations of machine_reset.
inline void machine_release() {
    fake_cdrom::uninstall();
    psx_devices_register_gpu(nullptr);
    psx_irq_set_cause_ptr(nullptr);
    memory_set_sr_ptr(nullptr);
}

// Runs the scheduler from 0xBFC00000; true when the guest's top level ended the run.
inline bool machine_boot(CPUState& cpu) {
    cpu.pc = kResetPc;
    psx_scheduler_run(&cpu);
    return g_sched_escape.code == PSX_SCHED_GUEST_EXIT && !g_aborted;
}

}  // namespace openbios_test
