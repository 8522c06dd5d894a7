// Test machine for the open BIOS: the BIOS image as the ROM, the real clock, interrupt controller
// and GPU (software renderer), the fake drive, and a code module whose dispatch interprets every
// guest address; putchar at the A0/B0 entries (A0:3C, B0:3D) reaches the guest text output.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_cdrom_drive.h"
#include "gpu/backend.h"
#include "gpu/gpu_registers.h"
#include "gpu/vram.h"
#include "runtime/bios_registry.h"
#include "runtime/cpu_state.h"
#include "runtime/device_service.h"
#include "runtime/exception.h"
#include "runtime/guest_tty.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/interrupts.h"
#include "runtime/memory.h"
#include "runtime/scheduler.h"
#include "runtime/vblank.h"

namespace openbios_test {

// A run that goes past this many instructions has run away.
constexpr uint64_t kInstructionBudget = 100'000'000;
constexpr uint32_t kResetPc = 0xBFC00000u;

inline uint64_t g_instructions = 0;
inline bool g_aborted = false;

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
            ADD_FAILURE() << "run stopped at pc " << std::hex << pc
                          << (interp_unsupported() ? " (unsupported instruction)" : " (instruction budget)");
            g_aborted = true;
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

// This process's scratch folder under the test build folder, removed when the process ends.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() : path(std::filesystem::path(PSXZORV_TEST_TMP) / ("openbios_" + std::to_string(getpid()))) {}
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};
// A fresh folder of that name inside the scratch folder.
inline std::filesystem::path fresh_folder(const std::string& name) {
    static ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline uint32_t word_at(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address, &v);
    return v;
}

inline const PsxBiosImage kImage = {};
inline const PsxBiosBackend kBackend = {&kImage, dispatch, dispatch_call, nullptr, 0, nullptr, 0, nullptr};

class OpenBiosMachine : public ::testing::Test {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "the open BIOS was not built (no cross compiler)";
        psx_mod_set_main_ram_8mb(0);
        memory_init(PSXZORV_OPENBIOS);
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
    void TearDown() override {
        fake_cdrom::uninstall();
        psx_devices_register_gpu(nullptr);
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
    }

    // Resets the CPU to 0xBFC00000 and runs the scheduler until the guest's top level ends.
    void boot() {
        cpu.pc = kResetPc;
        psx_scheduler_run(&cpu);
        ended = g_sched_escape.code == PSX_SCHED_GUEST_EXIT && !g_aborted;
    }

    // The lines printed through putchar (a last line without a line feed included).
    std::vector<std::string> tty_lines() {
        std::string text(65536, '\0');
        text.resize(psx_guest_tty_snapshot(text.data(), text.size(), nullptr));
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

    CPUState cpu;
    bool ended = false;
};

}  // namespace openbios_test
