// The machine core linked on its own, without the areas above it: it boots and runs a guest
// program. That this binary links at all shows that runtime/ calls no other area directly.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "guest/guest.h"
#include "guest/hello.h"
#include "runtime/bios/ps1_exe.h"
#include "runtime/cpu_state.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace runtime_alone_test {

namespace {

uint32_t word_at(uint32_t address) {
    uint32_t v = 0;
    psx_peek_word(address, &v);
    return v;
}

TEST(RuntimeAlone, BootsAndRunsAGuestProgram) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
    testsupport::ScratchDir dir("runtime_alone");
    ASSERT_TRUE(testsupport::write_bytes(dir.file("bios.bin"), std::vector<uint8_t>(524288, 0)));
    memory_init(dir.file("bios.bin").c_str());

    std::string error;
    auto exe = PSXZorv::PS1ExeParser::parse_file(PSXZORV_GUEST_DIR "/hello.exe", error);
    ASSERT_TRUE(exe.has_value()) << error;
    const uint32_t base = exe->header.load_address();
    for (size_t i = 0; i < exe->text.size(); ++i) psx_write_byte(base + uint32_t(i), exe->text[i]);
    dirty_ram_mark_executable_range(base & 0x1FFFFFFF, uint32_t(exe->text.size()));

    CPUState cpu;
    std::memset(&cpu, 0, sizeof cpu);
    memory_install_cpu_accessors(&cpu);
    cpu.ld_which = 32;
    uint32_t pc = exe->header.entry_pc();
    for (int i = 0; i < 1000000 && word_at(GUEST_DONE_ADDR) != GUEST_DONE_MAGIC; ++i) {
        uint32_t next = 0;
        pc = exec_one(&cpu, pc, &next) ? cpu.pc : next;
        ASSERT_FALSE(interp_unsupported()) << std::hex << interp_unsupported_pc();
    }
    ASSERT_EQ(word_at(GUEST_DONE_ADDR), GUEST_DONE_MAGIC);
    EXPECT_EQ(word_at(GUEST_RESULT_ADDR), uint32_t(HELLO_WORDS));
    for (uint32_t i = 0; i < HELLO_WORDS; ++i) EXPECT_EQ(word_at(GUEST_BUFFER_ADDR + 4 * i), HELLO_WORD(i)) << i;
}

}  // namespace

}  // namespace runtime_alone_test
