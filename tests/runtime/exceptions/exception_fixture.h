// Test helpers for exception delivery, system calls and traps: a CPU on the real bus and a fake
// code module whose dispatch plays the guest code scripted for each PC.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/exceptions/exception.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/exceptions/irq_check.h"
#include "runtime/memory/memory.h"

namespace exctest {

// Guest code played by C functions. They may long-jump out of the dispatch, so they keep nothing
// with a destructor alive across their escapes.
using GuestFn = void (*)(CPUState* cpu, uint32_t pc);

inline std::map<uint32_t, GuestFn>& guest_code() {
    static std::map<uint32_t, GuestFn> code;
    return code;
}

inline std::vector<uint32_t>& dispatched() {
    static std::vector<uint32_t> pcs;
    return pcs;
}

inline void fake_dispatch(CPUState* cpu, uint32_t pc) {
    dispatched().push_back(pc);
    auto it = guest_code().find(pc);
    GuestFn fn = it != guest_code().end() ? it->second : nullptr;
    if (fn != nullptr) fn(cpu, pc);
}

inline const PsxBiosImage kImage = {};
inline const PsxBiosBackend kBackend = {&kImage, fake_dispatch, nullptr, nullptr, 0, nullptr, 0, nullptr};

constexpr uint32_t kHandler = 0x80001000;
constexpr uint32_t kPcb = 0x80000200;
constexpr uint32_t kArray = 0x80000400;
constexpr uint32_t kTcb0 = kArray;
constexpr uint32_t kTcb1 = kArray + 192;
constexpr uint32_t kTcb2 = kArray + 2 * 192;

// LUI k0, hi / ADDIU k0, k0, lo at the RAM vector, forming `handler`.
inline void install_vector(uint32_t handler) {
    uint32_t lo = handler & 0xFFFFu;
    uint32_t hi = (handler >> 16) + ((lo & 0x8000u) ? 1u : 0u);
    psx_write_word(0x80000080, 0x3C1A0000u | (hi & 0xFFFFu));
    psx_write_word(0x80000084, 0x275A0000u | lo);
}

// The guest's RFE and the jump to `target` as translated code reports them.
inline void guest_rfe_to(CPUState* cpu, uint32_t target) {
    uint32_t& sr = cpu->cop0[PSX_COP0_SR];
    sr = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
    cpu->pc = target;
    psx_rfe_mark_escape();
    psx_rfe_escape_check(cpu);
}

// Kernel thread words: four TCBs, `current` named current.
inline void kernel_threads(uint32_t current) {
    psx_write_word(0x108, kPcb);
    psx_write_word(kPcb, current);
    psx_write_word(0x110, kArray);
    psx_write_word(0x114, 4 * 192);
    for (uint32_t i = 0; i < 4; ++i) psx_write_word(kArray + 192 * i, 0x4000);
}

class Delivery : public ::testing::Test {
protected:
    CPUState cpu = {};
    void SetUp() override {
        guest_code().clear();
        dispatched().clear();
        std::memset(memory_get_ram_ptr(), 0, 0x200000);
        memory_install_cpu_accessors(&cpu);
        cpu.ld_which = 32;
        psx_bios_activate(&kBackend);
        psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
        memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
        interrupts_init();
        install_vector(kHandler);
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
    }
    void fill_registers() {
        for (uint32_t i = 1; i < 32; ++i) cpu.r[i] = 0x1000u * i + 7;
        cpu.hi = 0xAAAA0001;
        cpu.lo = 0xBBBB0002;
    }
};

}  // namespace exctest
