// A booted machine for guest code run by the interpreter: a CPU whose accessors reach RAM and whose
// CAUSE and SR the interrupt controller sees, and a test's own code-module dispatch as the BIOS
// backend; the pointers and the BIOS registry are reset after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "interp_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"

namespace interp_test {

class InterpMachineTest : public ::testing::Test {
protected:
    explicit InterpMachineTest(const PsxBiosBackend* backend) : backend_(backend) {}
    void SetUp() override {
        memtest::boot();
        init_cpu(cpu);
        memory_install_cpu_accessors(&cpu);
        testsupport::route_guest_interrupts(cpu);
        interrupts_init();
        psx_bios_activate(backend_);
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        psx_bios_registry_reset_for_test();
    }
    // Guest words at `at`, marked as code the interpreter may run.
    void code(uint32_t at, std::initializer_list<uint32_t> words) {
        load_program(at, words);
        dirty_ram_mark_executable_range(at & 0x1FFFFFFFu, uint32_t(words.size() * 4));
    }

    CPUState cpu;

private:
    const PsxBiosBackend* backend_;
};

}  // namespace interp_test
