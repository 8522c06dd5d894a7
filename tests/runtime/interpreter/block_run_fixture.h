// Runs of block programs on the whole machine: the start of each run and the code module through
// which a run goes the interpreter-backed route.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "interp_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/cpu_state.h"
#include "runtime/device_service.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"
#include "support/machine/machine_reset.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace block_run {

constexpr uint32_t kAt = 0x80050000u;  // the programs' first word; some go on into the next page
constexpr uint32_t kData = 0x80060000u;

// The words the programs are made of.
namespace words {

using interp_test::I;
using interp_test::NOP;
using interp_test::R;

inline uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x09, rs, rt, imm); }
inline uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return R(0x21, rs, rt, rd); }
inline uint32_t lui(uint32_t rt, uint32_t imm) { return I(0x0F, 0, rt, imm); }
inline uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0D, rs, rt, imm); }
inline uint32_t lw(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x23, base, rt, offset); }
inline uint32_t lbu(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x24, base, rt, offset); }
inline uint32_t sw(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x2B, base, rt, offset); }
inline uint32_t sb(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x28, base, rt, offset); }
inline uint32_t branch(uint32_t op, uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) {
    return I(op, rs, rt, (to - from - 4) / 4);
}
inline uint32_t b(uint32_t from, uint32_t to) { return branch(0x04, 0, 0, from, to); }
inline uint32_t bne(uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) { return branch(0x05, rs, rt, from, to); }
inline uint32_t jal(uint32_t to) { return interp_test::J(0x03, to); }
inline uint32_t jr(uint32_t rs) { return R(0x08, rs, 0, 0); }

// The address of the next word of a program at kAt.
inline uint32_t at(const std::vector<uint32_t>& c) { return kAt + 4 * uint32_t(c.size()); }

// Puts `value` into `reg`.
inline void set(std::vector<uint32_t>& c, uint32_t reg, uint32_t value) {
    c.push_back(lui(reg, value >> 16));
    c.push_back(ori(reg, reg, value & 0xFFFF));
}

}  // namespace words

// The interpreter-backed code module: its dispatch and calls run on the interpreter.
inline const PsxBiosImage kBackendImage = {0, 0, 0, 0, 0, 524288, 0, 0, "", "interp", 1, 0};
inline const PsxBiosBackend kBackend = {&kBackendImage, psx_interp_backend_dispatch, psx_interp_backend_dispatch_call,
                                        nullptr, 0, nullptr, 0, nullptr};

// The machine at power-on with `cpu` as the bus's CPU and its interrupts routed, the instruction
// cache reset and on when `icache`, and the exact-only mode when `exact`.
inline void boot(CPUState& cpu, bool icache, bool exact) {
    testsupport::reset_machine();
    memtest::boot();
    testsupport::install_guest_cpu(cpu);
    testsupport::route_guest_interrupts(cpu);
    psx_icache_reset();
    g_psx_icache_active = icache ? 1 : 0;
    g_interp_exact_only = exact ? 1 : 0;
}

// At `cycle` the fake CD-ROM's service writes `word` at `address` straight into RAM (as a DMA
// transfer would) and, with `irq`, raises its interrupt; cycle UINT64_MAX: no event.
struct Event {
    uint64_t cycle;
    uint32_t address;
    uint32_t word;
    bool irq;
};
constexpr Event kNoEvent = {UINT64_MAX, 0, 0, false};

// The run's one pending service, reached through the CD-ROM's device hooks.
inline Event s_event = kNoEvent;

inline uint32_t event_poll(uint32_t) {
    if (s_event.cycle == UINT64_MAX) return 0xFFFFFFFFu;
    const uint64_t now = psx_cycle_count;
    return s_event.cycle <= now ? 0 : uint32_t(s_event.cycle - now);
}

inline void event_advance(uint32_t) {
    if (s_event.cycle == UINT64_MAX || psx_cycle_count < s_event.cycle) return;
    if (s_event.address != 0) std::memcpy(interp_test::ram_at(s_event.address), &s_event.word, 4);
    if (s_event.irq) psx_irq_raise(PSX_IRQ_CDROM, 0);
    s_event.cycle = UINT64_MAX;
}

// Makes `event` the run's pending service, with the CD-ROM hooks that serve it registered.
inline void arm_event(const Event& event) {
    s_event = event;
    static const PsxCdromHooks hooks = {nullptr, nullptr, event_poll, event_advance, nullptr, nullptr, nullptr};
    psx_devices_register_cdrom(&hooks);
}

// Leaves the modes a run set and its device event behind: exact-only mode and the instruction cache
// off, no CD-ROM hooks and no pending event.
inline void end_run() {
    g_interp_exact_only = 0;
    g_psx_icache_active = 0;
    psx_devices_register_cdrom(nullptr);
    s_event = kNoEvent;
}

// Runs the program at kAt to `halt`: block by block through the dispatcher (at most 1,000 blocks), or
// else as one call of the interpreter-backed code module at kAt + `segment` (0x20000000 for KSEG1).
// Returns the pc where the run stopped.
inline uint32_t run_to_halt(CPUState& cpu, bool through_dispatcher, uint32_t segment, uint32_t halt) {
    uint32_t pc = kAt;
    if (through_dispatcher) {
        for (int i = 0; i < 1000 && pc != halt && pc != 0; ++i) {
            if (dirty_ram_dispatch(&cpu, pc, halt) != 1) break;
            pc = cpu.pc;
        }
        return pc;
    }
    psx_bios_activate(&kBackend);
    cpu.r[31] = halt + segment;
    psx_interp_backend_dispatch_call(&cpu, kAt + segment, halt + segment);
    return cpu.pc == 0 ? halt : cpu.pc;
}

// What a run left in the machine.
struct Result {
    uint32_t pc;
    uint32_t r[32];
    uint32_t epc, cause, sr;
    uint64_t cycles;
    std::vector<uint8_t> ram;
    std::vector<uint32_t> marks;  // the executed marks of the program's page (or pages)
};

// Takes what the run that stopped at `pc` left: the CPU's registers, the clock, RAM and the first
// `mark_words` words of the executed marks from kAt on.
inline void record(Result& out, const CPUState& cpu, uint32_t pc, size_t mark_words) {
    out.pc = pc;
    std::memcpy(out.r, cpu.r, sizeof out.r);
    out.epc = cpu.cop0[PSX_COP0_EPC];
    out.cause = cpu.cop0[PSX_COP0_CAUSE];
    out.sr = cpu.cop0[PSX_COP0_SR];
    out.cycles = psx_get_cycle_count();
    const uint8_t* ram = memory_get_ram_ptr();
    out.ram.assign(ram, ram + g_psx_ram_size);
    const uint32_t* marks = g_dirty_ram_exec_pc_bitmap + ((kAt & 0x1FFFFFFFu) >> 7);
    out.marks.assign(marks, marks + mark_words);
}

}  // namespace block_run
