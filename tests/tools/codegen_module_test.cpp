// A code module made by the code-generator stand-in: generated from a small BIOS image made here,
// compiled with gcc into a shared object, its registry checked, and its backend run from reset
// through the scheduler and the interpreter until the BIOS ends the guest program.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include "codegen_runner.h"

#include <cstring>
#include <string>
#include <vector>

#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/bios/guest_tty.h"
#include "runtime/clock/scheduler.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/crc32.h"
#include "runtime/exceptions/interrupts.h"
#include "runtime/interpreter/interp_backend.h"
#include "runtime/memory/memory.h"

namespace codegen_module_test {

namespace {

using namespace codegen_test;

enum : uint32_t { ZERO = 0, A0 = 4, T0 = 8, T1 = 9, T2 = 10, T3 = 11 };

uint32_t itype(uint32_t op, uint32_t rs, uint32_t rt, uint32_t imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
uint32_t addiu(uint32_t rt, uint32_t rs, uint32_t imm) { return itype(0x09, rs, rt, imm); }
uint32_t jalr(uint32_t rs) { return (rs << 21) | (31 << 11) | 0x09; }
constexpr uint32_t kJrZero = 0x00000008u, kNop = 0;

// Reset code: puts "jr ra; nop" at the A0 and B0 entries, prints "Hi!\n" through A0:3C and
// B0:3D (the "!"), then jumps to address 0, which ends the guest program.
std::vector<uint32_t> reset_code() {
    std::vector<uint32_t> w = {
        itype(0x0F, 0, T0, 0x03E0),     // lui t0, 0x03E0
        itype(0x0D, T0, T0, 0x0008),    // ori t0, t0, 8: "jr ra"
        itype(0x2B, ZERO, T0, 0xA0),    // sw t0, 0xA0(zero)
        itype(0x2B, ZERO, ZERO, 0xA4),  // sw zero, 0xA4(zero)
        itype(0x2B, ZERO, T0, 0xB0),    // sw t0, 0xB0(zero)
        itype(0x2B, ZERO, ZERO, 0xB4),  // sw zero, 0xB4(zero)
        addiu(T2, ZERO, 0xA0),
        addiu(T3, ZERO, 0xB0),
    };
    const struct {
        char c;
        uint32_t entry, function;
    } prints[] = {{'H', T2, 0x3C}, {'i', T2, 0x3C}, {'!', T3, 0x3D}, {'\n', T2, 0x3C}};
    for (const auto& p : prints) {
        w.push_back(addiu(A0, ZERO, uint32_t(p.c)));
        w.push_back(jalr(p.entry));
        w.push_back(addiu(T1, ZERO, p.function));
    }
    w.push_back(kJrZero);
    w.push_back(kNop);
    return w;
}

class CodegenModule : public ::testing::Test {
protected:
    void SetUp() override {
        image = bios_image(reset_code());
        image_path = folder.path / "openbios.bin";
        write_bytes(image_path, image);
        const fs::path root = folder.path / "project";
        fs::create_directories(root);
        std::ofstream(root / "game.toml") << "[game]\n";
        const CliRun run = run_cli("generate --project-root " + quote(root) + " --config " + quote(root / "game.toml") +
                                       " --bios " + quote(image_path) + " --json-progress",
                                   folder.path);
        ASSERT_EQ(run.status, 0) << run.err;

        const fs::path out = root / "psxzorv" / "generated";
        const fs::path module = folder.path / "openbios_module.so";
        const std::string compile = "gcc -shared -fPIC -O1 -Wall -Wextra -Werror " + quote(out / "OpenBIOS_full.c") +
                                    " " + quote(out / "OpenBIOS_dispatch.c") + " " +
                                    quote(out / "psx_bios_builtin_registry.c") + " -o " + quote(module) + " 2>" +
                                    quote(folder.path / "gcc.txt");
        ASSERT_EQ(std::system(compile.c_str()), 0) << testsupport::read_text(folder.path / "gcc.txt");
        // Kept loaded: the backend stays active after the test, and nothing may point into freed code.
        handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        backend = static_cast<const PsxBiosBackend*>(dlsym(handle, "OpenBIOS_psx_bios_backend"));
        ASSERT_NE(backend, nullptr);
    }
    void TearDown() override {
        psx_irq_set_cause_ptr(nullptr);
        memory_set_sr_ptr(nullptr);
        psx_guest_tty_reset();
    }

    TestFolder folder;
    std::vector<uint8_t> image;
    fs::path image_path;
    void* handle = nullptr;
    const PsxBiosBackend* backend = nullptr;
};

TEST_F(CodegenModule, RegistryHoldsTheBundledBackendOfTheImage) {
    const auto* registry = static_cast<const PsxBiosBackend* const*>(dlsym(handle, "psx_bios_builtin_registry"));
    const auto* count = static_cast<const uint32_t*>(dlsym(handle, "psx_bios_builtin_registry_count"));
    ASSERT_NE(registry, nullptr);
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(*count, 1u);
    EXPECT_EQ(registry[0], backend);

    const PsxBiosImage* record = backend->image;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, 524288u);
    EXPECT_EQ(record->crc32, crc32_compute(image.data(), image.size()));
    EXPECT_EQ(record->bundled, 1u);
    EXPECT_STREQ(record->image_id, "OpenBIOS");
    EXPECT_EQ(std::strlen(record->sha256), 64u);
    EXPECT_EQ(record->shell_entry_phys, 0u);
    EXPECT_EQ(record->deliver_event_ret, 0u);
    EXPECT_EQ(backend->kernel_bodies, nullptr);
    EXPECT_EQ(backend->kernel_body_count, 0u);
    // The module binds to the runtime's interpreter loop in this program.
    EXPECT_EQ(backend->dispatch, &psx_interp_backend_dispatch);
    EXPECT_EQ(backend->dispatch_call, &psx_interp_backend_dispatch_call);

    memory_init(image_path.c_str());
    EXPECT_EQ(record->image_wordsum, memory_get_bios_checksum()) << "the bus's checksum of the loaded image";
}

TEST_F(CodegenModule, RunsTheBiosFromResetAndPrintsThroughTheTtyUntilItEnds) {
    memory_init(image_path.c_str());
    ASSERT_EQ(psx_bios_activate(backend), 1);
    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    memory_install_cpu_accessors(&cpu);
    cpu.ld_which = 32;
    cpu.pc = 0xBFC00000u;
    cpu.cop0[PSX_COP0_SR] = 0x00400000u;
    psx_irq_set_cause_ptr(&cpu.cop0[PSX_COP0_CAUSE]);
    memory_set_sr_ptr(&cpu.cop0[PSX_COP0_SR]);
    interrupts_init();
    psx_guest_tty_reset();

    ::testing::internal::CaptureStderr();
    psx_scheduler_run(&cpu);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(err, "tty: Hi!\n");
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(g_sched_escape.code, uint32_t(PSX_SCHED_GUEST_EXIT));
}

}  // namespace

}  // namespace codegen_module_test
