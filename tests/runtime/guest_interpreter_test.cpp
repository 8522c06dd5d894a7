// Whole guest programs run by the interpreter alone and through the fallback dispatcher, checked
// against results computed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "guest/guest.h"
#include "guest/hello.h"
#include "guest/interpreter/sort.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/crc32.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/memory.h"
#include "support/machine/guest_machine.h"

namespace guest_interpreter_test {

namespace {

enum class Runner { Interpreter, Dispatcher };

struct Program {
    const char* name;
    uint32_t (*expected_result)();
    void (*check_buffer)();
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }
void PrintTo(Runner runner, std::ostream* os) { *os << (runner == Runner::Interpreter ? "interpreter" : "dispatcher"); }

using testsupport::guest_word;

uint32_t crc_result() {
    const char input[] = "123456789";
    return crc32_compute(reinterpret_cast<const uint8_t*>(input), 9);
}

uint32_t hello_result() { return HELLO_WORDS; }
void hello_buffer() {
    for (uint32_t i = 0; i < HELLO_WORDS; ++i) EXPECT_EQ(guest_word(GUEST_BUFFER_ADDR + 4 * i), HELLO_WORD(i)) << i;
}

uint32_t sort_result() { return SORT_COUNT; }
void sort_buffer() {
    std::vector<int> values = SORT_INPUT;
    std::sort(values.begin(), values.end());
    for (uint32_t i = 0; i < SORT_COUNT; ++i) EXPECT_EQ(int32_t(guest_word(GUEST_BUFFER_ADDR + 4 * i)), values[i]) << i;
}

int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int ackermann(int m, int n) {
    if (m == 0) return n + 1;
    if (n == 0) return ackermann(m - 1, 1);
    return ackermann(m - 1, ackermann(m, n - 1));
}
uint32_t recursive_result() { return uint32_t(fib(15) + ackermann(2, 3)); }
void recursive_buffer() {
    EXPECT_EQ(guest_word(GUEST_BUFFER_ADDR), uint32_t(fib(15)));
    EXPECT_EQ(guest_word(GUEST_BUFFER_ADDR + 4), uint32_t(ackermann(2, 3)));
}
void no_buffer() {}

const Program kPrograms[] = {
    {"hello", hello_result, hello_buffer},
    {"crc32", crc_result, no_buffer},
    {"sort", sort_result, sort_buffer},
    {"recursive", recursive_result, recursive_buffer},
};

class GuestInterpreter : public ::testing::TestWithParam<std::tuple<Program, Runner>> {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "guest programs were not built (no cross compiler)";
        memtest::boot();
        testsupport::install_guest_cpu(cpu);
    }

    // Loads the program as a loader would: text stored, its pages marked as interpreted code.
    uint32_t load(const char* name) { return testsupport::load_guest_program(name).entry; }

    bool done() { return guest_word(GUEST_DONE_ADDR) == GUEST_DONE_MAGIC; }

    CPUState cpu;
};

TEST_P(GuestInterpreter, ProgramReturnsTheNativeResult) {
    const auto [program, runner] = GetParam();
    uint32_t pc = load(program.name);
    ASSERT_NE(pc, 0u);
    if (runner == Runner::Interpreter) {
        for (int i = 0; i < 5000000 && !done(); ++i) {
            uint32_t next = 0;
            pc = exec_one(&cpu, pc, &next) ? cpu.pc : next;
            ASSERT_FALSE(interp_unsupported()) << std::hex << interp_unsupported_pc();
        }
    } else {
        for (int i = 0; i < 20 && !done(); ++i) {
            ASSERT_EQ(dirty_ram_dispatch(&cpu, pc, 0), 1) << std::hex << pc;
            pc = cpu.pc;
            ASSERT_NE(pc, 0u);
        }
    }
    ASSERT_TRUE(done());
    EXPECT_EQ(guest_word(GUEST_RESULT_ADDR), program.expected_result());
    program.check_buffer();
}

INSTANTIATE_TEST_SUITE_P(Programs, GuestInterpreter,
                         ::testing::Combine(::testing::ValuesIn(kPrograms),
                                            ::testing::Values(Runner::Interpreter, Runner::Dispatcher)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == Runner::Interpreter ? "_interpreter" : "_dispatcher");
                         });

}  // namespace

}  // namespace guest_interpreter_test
