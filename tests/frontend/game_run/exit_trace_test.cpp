// The exit trace's exact shape: final registers, the dispatch-trace tail, the 40 stack words.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/game_run/exit_trace.h"
#include "tests/frontend/program_runner.h"
#include "runtime/memory/memory.h"
#include "runtime/trace/fntrace.h"

namespace exit_trace_test {

namespace {

class ExitTrace : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        fntrace_clear();
        std::memset(&cpu, 0, sizeof cpu);
    }
    void TearDown() override {
        fntrace_clear();
        std::filesystem::current_path(previous);
    }
    TempFolder folder;
    std::filesystem::path previous;
    CPUState cpu;
};

TEST_F(ExitTrace, TailListsTheLastRecordsOldestFirst) {
    for (uint64_t n = 0; n < 130; ++n) {
        g_fntrace_ring[n] = FntraceEntryRecord{static_cast<uint32_t>(n), 0x80010000u + static_cast<uint32_t>(n), 1, 2, 3,
                                               0, 0, 0, 0x801FFF00u};
    }
    g_fntrace_seq = 130;
    cpu.pc = 0x80012345u;
    cpu.r[31] = 0x80010008u;
    cpu.r[29] = 0x801FFFF2u;
    write_exit_trace(&cpu);
    const std::string text = read_file(folder / "psx_cps_exit_trace.json");
    EXPECT_EQ(text.rfind("{\n  \"final_pc\": \"0x80012345\",\n  \"final_ra\": \"0x80010008\",\n  \"final_sp\": "
                         "\"0x801FFFF2\",\n  \"fntrace_seq\": 130,\n  \"tail\": [\n    {\"seq\":2,\"frame\":2,\"target\":"
                         "\"0x80010002\",\"ra\":\"0x00000001\",\"sp\":\"0x801FFF00\",\"a0\":\"0x00000002\",\"a1\":"
                         "\"0x00000003\"},\n",
                         0),
              0u)
        << text.substr(0, 400);
    EXPECT_NE(text.find("{\"seq\":129,\"frame\":129,\"target\":\"0x80010081\",\"ra\":\"0x00000001\",\"sp\":\"0x801FFF00\","
                        "\"a0\":\"0x00000002\",\"a1\":\"0x00000003\"}\n  ],\n  \"stack\": [\n    {\"addr\":\"0x801FFFB0\","),
              std::string::npos)
        << "128 records, the last without a comma; stack from the aligned sp less 64";
    EXPECT_EQ(text.substr(text.size() - 47), "{\"addr\":\"0x8020004C\",\"val\":\"0x00000000\"}\n  ]\n}\n");
}

}  // namespace

}  // namespace exit_trace_test
