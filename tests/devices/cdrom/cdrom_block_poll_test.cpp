// A guest loop waiting for a CD-ROM answer as the BIOS does (a byte load of the interrupt flags, a
// countdown, two branches), run by the interpreter on the real drive, once in the exact-only mode
// and once on blocks, with the second response due at every phase of the loop: both read the same
// values at the same cycles and leave the same trace records, registers and cycle count.
#include "cdrom_fixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "devices/cdrom/cdrom_drive.h"
#include "runtime/clock/load_timing.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_block.h"
#include "runtime/interpreter/interp_mode.h"
#include "runtime/memory/dirty_ram.h"
#include "support/machine/guest_machine.h"

namespace cdrom_block_poll_test {

namespace {

using namespace cdtest;

constexpr uint32_t kAt = 0x80050000u;
constexpr uint32_t kData = 0x80060000u;
constexpr uint32_t kA0 = 4, kV0 = 2, kV1 = 3, kT1 = 9, kT2 = 10, kS0 = 16, kS1 = 17;

uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) {
    return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF);
}
uint32_t lui(uint32_t rt, uint32_t imm) { return I(0x0F, 0, rt, imm); }
uint32_t ori(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0D, rs, rt, imm); }
uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x09, rs, rt, imm); }
uint32_t andi(uint32_t rt, uint32_t rs, uint32_t imm) { return I(0x0C, rs, rt, imm); }
uint32_t beq(uint32_t rs, uint32_t rt, uint32_t from, uint32_t to) { return I(0x04, rs, rt, (to - from - 4) / 4); }
uint32_t lw(uint32_t rt, uint32_t base, uint32_t offset) { return I(0x23, base, rt, offset); }
uint32_t addu(uint32_t rd, uint32_t rs, uint32_t rt) { return (rs << 21) | (rt << 16) | (rd << 11) | 0x21; }
constexpr uint32_t NOP = 0;

// How the loop reads the port and what ends it.
struct Poll {
    const char* name;
    uint32_t load_op;   // 0x24 LBU, 0x20 LB
    uint32_t offset;    // from 0x1F800000: 0x1803 the interrupt flags, 0x1800 the status register
    uint32_t mask;      // the bits that end the wait
    uint32_t passes;
    uint32_t masked;    // where the masked value goes: v0 (the BIOS's form) or t2 (v0 keeps the byte)
    bool after_load;    // the byte load sits in the delay slot of a load of the pass's word, summed in s1
};

// The RAM words the passes load.
constexpr uint32_t kWords = 64;
uint32_t word_of(uint32_t pass) { return 0x12345678u * (pass + 1) ^ (pass << 24); }

const Poll kPolls[] = {
    {"flags, LBU", 0x24, 0x1803, 7, 4000, kV0, false},  // the BIOS's wait: the flags read OR 0xE0
    {"flags, LB", 0x20, 0x1803, 7, 4000, kT2, false},   // the same byte sign-extended
    {"status, LBU", 0x24, 0x1800, 0x20, 4000, kT2, false},  // the status register: a response waits
    {"flags, LBU after a word load", 0x24, 0x1803, 7, 4000, kV0, true},
};

// Reads the port until a bit of the mask shows or the passes run out, then halts; v1 holds the
// passes left.
std::vector<uint32_t> program(const Poll& p, uint32_t* halt) {
    std::vector<uint32_t> c = {lui(kA0, 0x1F80), lui(kS0, kData >> 16), ori(kV1, 0, p.passes)};
    const uint32_t top = kAt + 4 * uint32_t(c.size());
    if (p.after_load) c.push_back(lw(kT1, kS0, 0));
    c.push_back(I(p.load_op, kA0, kV0, p.offset));
    if (p.after_load) c.push_back(addu(kS1, kS1, kT1));
    c.push_back(addiu(kV1, kV1, 0xFFFF));
    const size_t out_branch = c.size();
    c.push_back(NOP);
    c.push_back(andi(p.masked, kV0, p.mask));
    c.push_back(beq(p.masked, 0, kAt + 4 * uint32_t(c.size()), top));
    c.push_back(p.after_load ? addiu(kS0, kS0, 4) : NOP);
    *halt = kAt + 4 * uint32_t(c.size());
    c[out_branch] = beq(kV1, 0, kAt + 4 * uint32_t(out_branch), *halt);
    c.push_back(beq(0, 0, *halt, *halt));
    c.push_back(NOP);
    return c;
}

struct Outcome {
    uint32_t r[32];
    uint64_t cycles = 0;
    uint64_t insns = 0;
    uint32_t istat = 0;
    uint64_t due = 0;                       // the second response's due cycle
    std::vector<CdromTraceRecord> records;  // written while the program ran
};

class CdromBlockPoll : public Drive {
protected:
    void TearDown() override {
        g_interp_exact_only = 0;
        Drive::TearDown();
    }

    // The drive after GetID's first answer was acknowledged, its second response due `lead` cycles
    // after the program starts, index 1 selected (the flags show the second answer's kind, the
    // status register's bit 5 its bytes); the program run to its halt, the clock folded in.
    Outcome run_program(const Poll& p, uint64_t lead, bool exact) {
        Outcome o;
        boot_standard();
        if (IsSkipped()) return o;
        // Both runs start at the same vertical blank phase (the boot keeps the last run's).
        interrupts_init();
        // The first byte load reads the load-delay and access switches again.
        psx_load_timing_env_reset_for_test();
        CPUState cpu;
        testsupport::install_guest_cpu(cpu);
        g_interp_exact_only = exact ? 1 : 0;
        uint32_t halt = 0;
        const std::vector<uint32_t> code = program(p, &halt);
        for (size_t k = 0; k < code.size(); ++k) psx_write_word(kAt + 4 * uint32_t(k), code[k]);
        for (uint32_t k = 0; k < kWords; ++k) psx_write_word(kData + 4 * k, word_of(k));
        dirty_ram_mark_executable_range(kAt & 0x1FFFFFFFu, 4 * uint32_t(code.size()));
        command(0x1A);
        EXPECT_EQ(wait_raise().kind, 3);
        response();
        ack();
        EXPECT_EQ(g_cdrom.pending_active, 1u);
        o.due = g_cdrom.pending_due;
        run(o.due - now() - lead);
        index(1);
        cdrom_debug_clear_trace();
        const uint64_t insns = g_dirty_ram_insns_run;
        uint32_t pc = kAt;
        for (int i = 0; i < 100000 && pc != halt && pc != 0; ++i) {
            if (dirty_ram_dispatch(&cpu, pc, halt) != 1) break;
            pc = cpu.pc;
        }
        EXPECT_EQ(pc, halt);
        psx_cyc_batch_flush();
        std::memcpy(o.r, cpu.r, sizeof o.r);
        o.cycles = now();
        o.insns = g_dirty_ram_insns_run - insns;
        o.istat = i_stat;
        const CdromTraceRecord* ring = nullptr;
        const uint64_t total = cdrom_debug_get_trace(&ring);
        for (uint64_t i = 0; i < total; ++i) o.records.push_back(ring[i % CDROM_TRACE_CAPACITY]);
        return o;
    }
};

TEST_F(CdromBlockPoll, BlocksPollAsTheExactModeAtEveryPhaseOfTheDueInterrupt) {
    for (const Poll& p : kPolls) {
        // The program's set-up words, then passes of about 16 cycles: every phase of two passes, and
        // an interrupt due before the first read.
        for (uint64_t lead = 1; lead <= 48; ++lead) {
            const std::string at = std::string(p.name) + ", due " + std::to_string(lead) + " cycles in";
            const Outcome exact = run_program(p, lead, true);
            if (IsSkipped()) return;
            const uint64_t runs = interp::block_runs;
            const Outcome fast = run_program(p, lead, false);
            EXPECT_GT(interp::block_runs, runs) << at << ": the fast run ran no block";
            for (int r = 0; r < 32; ++r) EXPECT_EQ(fast.r[r], exact.r[r]) << at << ": r" << r;
            EXPECT_EQ(fast.cycles, exact.cycles) << at;
            EXPECT_EQ(fast.insns, exact.insns) << at;
            EXPECT_EQ(fast.istat, exact.istat) << at;
            ASSERT_EQ(fast.records.size(), exact.records.size()) << at;
            for (size_t i = 0; i < fast.records.size(); ++i) {
                const CdromTraceRecord& f = fast.records[i];
                const CdromTraceRecord& e = exact.records[i];
                ASSERT_EQ(std::memcmp(&f, &e, offsetof(CdromTraceRecord, read_delay) + 4), 0)
                    << at << ": record " << i << " kind " << f.kind << " cycle " << f.cycle << "/" << e.cycle
                    << " istat " << f.istat << "/" << e.istat << " value " << f.value << "/" << e.value
                    << " pending_in " << f.pending_in << "/" << e.pending_in;
            }
        }
    }
}

// What the runs above compare happens: the loop reads until the second answer shows, the read that
// sees it comes at or after its due cycle and every read before it before that cycle.
TEST_F(CdromBlockPoll, TheLoopWaitsForTheSecondAnswer) {
    for (const Poll& p : kPolls) {
        SCOPED_TRACE(p.name);
        const Outcome o = run_program(p, 40, false);
        if (IsSkipped()) return;
        EXPECT_LT(o.r[kV1], p.passes - 1) << "more than one pass";
        EXPECT_GT(o.r[kV1], 0u) << "the answer came before the passes ran out";
        std::vector<const CdromTraceRecord*> reads;
        for (const CdromTraceRecord& r : o.records)
            if (r.kind == 'R') reads.push_back(&r);
        ASSERT_EQ(reads.size(), p.passes - o.r[kV1]);
        for (size_t i = 0; i + 1 < reads.size(); ++i) {
            EXPECT_LT(reads[i]->cycle, o.due) << "read " << i;
            EXPECT_EQ(uint32_t(reads[i]->value) & p.mask, 0u) << "read " << i;
        }
        EXPECT_GE(reads.back()->cycle, o.due);
        EXPECT_NE(uint32_t(reads.back()->value) & p.mask, 0u);
        if (p.offset == 0x1803) { EXPECT_EQ(reads.back()->value, 0xE2) << "INT2, the second response"; }
        const uint32_t last = uint32_t(reads.back()->value);
        const uint32_t loaded = p.load_op == 0x20 ? uint32_t(int32_t(int8_t(last))) : last;
        EXPECT_EQ(o.r[kV0], p.masked == kV0 ? loaded & p.mask : loaded);
        uint32_t sum = 0;
        for (uint32_t k = 0; k < reads.size(); ++k) sum += word_of(k);
        if (p.after_load) { EXPECT_EQ(o.r[kS1], sum) << "every pass's word"; }
    }
}

}  // namespace

}  // namespace cdrom_block_poll_test
