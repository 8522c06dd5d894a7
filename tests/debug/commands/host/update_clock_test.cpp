// Input update clock and instruction histogram: their configuration from the environment, the
// clock's decisions at port-1 polls with its log, its failure exit, and the histogram's files.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "debug/commands/traces/instruction_histogram.h"
#include "debug/commands/host/update_clock.h"
#include "runtime/memory/memory.h"
#include "state/input_routes/input_route_observer.h"
#include "support/scratch_dir.h"

namespace update_clock_test {

namespace {

const char* const kClockVariables[] = {"PSX_INPUT_UPDATE_CLOCK",          "PSX_INPUT_UPDATE_CONTEXTS",
                                       "PSX_INPUT_UPDATE_PROTECTED_RAW_MASK", "PSX_INPUT_UPDATE_PREDICTOR",
                                       "PSX_INPUT_UPDATE_REFRESH_GUARD",  "PSX_INPUT_UPDATE_DECISIONS",
                                       "PSX_INPUT_HISTOGRAM_RANGE",       "PSX_INPUT_HISTOGRAM_SITES"};

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class UpdateClock : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        for (const char* name : kClockVariables) env_.emplace_back(std::make_unique<testsupport::ScopedEnv>(name, nullptr));
        env_.emplace_back(
            std::make_unique<testsupport::ScopedEnv>("PSX_INPUT_ROUTE_CAPTURE_DIR", dir_.path().string().c_str()));
    }
    void TearDown() override {
        reset_debug_commands();
        while (!env_.empty()) env_.pop_back();  // newest first, so each restores what it found
    }

    void set(const char* name, const char* value) { env_.emplace_back(std::make_unique<testsupport::ScopedEnv>(name, value)); }
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_.file(name), std::ios::binary) << text;
        return dir_.file(name);
    }
    int configure(const std::vector<InputRouteStep>& steps) {
        uint32_t frames = 0;
        for (const InputRouteStep& s : steps) frames += s.count;
        return update_configure(steps.data(), uint32_t(steps.size()), frames);
    }

    testsupport::ScratchDir dir_{"debug_update_clock"};
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env_;
};

const std::vector<InputRouteStep> kQuietStart = {{2, 0xFFFF}, {3, 0xBFFF}};
const char* const kValidClock = "0x100,4,8,0x200,2,0x1FFFFC,0xFFFF,100,50,31,7,9";

TEST_F(UpdateClock, ConfigurationTable) {
    const struct {
        const char* value;
        int result;
    } cases[] = {
        {kValidClock, 1},
        {"0x100,4,8,0x200,2,0x1FFFFC,0xFFFF,100,50,31,7", 0},        // eleven numbers
        {"0x100,4,8,0x200,2,0x1FFFFC,0xFFFF,100,50,31,7,9,", 0},     // something after the twelfth
        {"0x101,4,8,0x200,2,0x1FFFFC,0xFFFF,100,50,31,7,9", 0},      // odd watched address
        {"0x100,4,8,0x202,2,0x1FFFFC,0xFFFF,100,50,31,7,9", 0},      // gate not word-aligned
        {"0x100,4,8,0x200,2,0x1FFFFE,0xFFFF,100,50,31,7,9", 0},      // past the last RAM word
        {"0x100,4,8,0x200,2,0x1FFFFC,0x10000,100,50,31,7,9", 0},
        {"0x100,4,8,0x200,2,0x1FFFFC,0xFFFF,60001,50,31,7,9", 0},
        {"0x100,4,8,0x200,2,0x1FFFFC,0xFFFF,100,101,31,7,9", 0},     // deadline past the limit
        {"0x100,4,8,0x200,2,0x1FFFFC,0xFFFF,100,50,32,7,9", 0},
        {"0x100,,8,0x200,2,0x1FFFFC,0xFFFF,100,50,31,7,9", 0},
        {"0x100, 4,8,0x200,2,0x1FFFFC,0xFFFF,100,50,31,7,9", 0},
        {"0x100,4,8,0x200,2,0x1FFFFC,0xFFFF,100,50,31,7,0x100000000", 0},
    };
    for (const auto& c : cases) {
        update_clock_reset();
        testsupport::ScopedEnv clock("PSX_INPUT_UPDATE_CLOCK", c.value);
        EXPECT_EQ(configure(kQuietStart), c.result) << c.value;
        EXPECT_EQ(update_clock_on(), c.result == 1) << c.value;
    }
}

TEST_F(UpdateClock, OffWhenUnsetAndRouteMustStartReleased) {
    EXPECT_EQ(configure(kQuietStart), 1);
    EXPECT_FALSE(update_clock_on());
    set("PSX_INPUT_UPDATE_CLOCK", kValidClock);
    EXPECT_EQ(configure({{1, 0xFFFF}, {1, 0xBFFF}}), 0);  // the second frame presses
    EXPECT_EQ(configure({{1, 0xFFFF}}), 0);                // one frame only
    EXPECT_EQ(configure(kQuietStart), 1);
    EXPECT_EQ(update_clock_frame_limit(), 100u);
}

TEST_F(UpdateClock, DecisionFiles) {
    set("PSX_INPUT_UPDATE_CLOCK", kValidClock);
    const struct {
        const char* text;
        int result;
    } cases[] = {
        {"PSX-UPDATE-DECISIONS1\n3 1\n4 0\n", 1},
        {"PSX-UPDATE-DECISIONS1\n3 1\n3 0\n", 0},    // second frame equals the first
        {"PSX-UPDATE-DECISIONS1\n3 2\n", 0},         // beyond the version's decisions
        {"PSX-UPDATE-DECISIONS2\n3 2\n4 3\n", 0},    // 2 and 3 need the refresh guard
        {"PSX-UPDATE-DECISIONS1\n101 1\n", 0},       // past the frame limit
        {"PSX-UPDATE-DECISIONS1\n3 1 7\n", 0},
        {"PSX-UPDATE-DECISIONS3\n", 0},
        {"PSX-UPDATE-DECISIONS1", 0},
    };
    for (const auto& c : cases) {
        update_clock_reset();
        testsupport::ScopedEnv file("PSX_INPUT_UPDATE_DECISIONS", write("decisions.txt", c.text).c_str());
        EXPECT_EQ(configure(kQuietStart), c.result) << c.text;
    }
}

TEST_F(UpdateClock, ContextsMaskAndGuard) {
    set("PSX_INPUT_UPDATE_CLOCK", kValidClock);
    set("PSX_INPUT_UPDATE_PROTECTED_RAW_MASK", "0x40");
    EXPECT_EQ(configure(kQuietStart), 0);  // a mask needs context bytes
    std::string contexts("PSXCTX1\0\x05\0\0\0\0\0\1\0\1", 17);
    set("PSX_INPUT_UPDATE_CONTEXTS", write("ctx.bin", contexts).c_str());
    EXPECT_EQ(configure(kQuietStart), 1);
    set("PSX_INPUT_UPDATE_REFRESH_GUARD", "0x10,4,0x20,0x30");
    EXPECT_EQ(configure(kQuietStart), 1);
    set("PSX_INPUT_UPDATE_REFRESH_GUARD", "0x11,4,0x20,0x30");
    EXPECT_EQ(configure(kQuietStart), 0);
    set("PSX_INPUT_UPDATE_REFRESH_GUARD", nullptr);
    set("PSX_INPUT_UPDATE_PREDICTOR", "next-accept");
    EXPECT_EQ(configure(kQuietStart), 0);
    set("PSX_INPUT_UPDATE_PREDICTOR", "previous-accept");
    contexts[12] = 1;  // the first two context bytes must be 0
    set("PSX_INPUT_UPDATE_CONTEXTS", write("ctx2.bin", contexts).c_str());
    EXPECT_EQ(configure(kQuietStart), 0);
}

TEST_F(UpdateClock, PollsLogTheirDecisionAndPassOtherPorts) {
    set("PSX_INPUT_UPDATE_CLOCK", kValidClock);
    set("PSX_INPUT_UPDATE_DECISIONS", write("d.txt", "PSX-UPDATE-DECISIONS1\n0 0\n").c_str());
    ASSERT_EQ(configure(kQuietStart), 1);
    ASSERT_TRUE(update_clock_open_log());
    g_psx_ram[0x200] = 0;
    EXPECT_EQ(debug_server_update_poll(1, 0x1234, 1), 0x1234);
    EXPECT_EQ(debug_server_update_poll(0, 0x1234, 0), 0xFFFF);
    update_clock_reset();  // closes the log
    EXPECT_EQ(read_file(dir_.file("update-clock.jsonl")),
              "{\"kind\":\"poll\",\"frame\":0,\"accepted\":0,\"gate\":0,\"word\":65535}\n"
              "{\"kind\":\"measured_decision\",\"frame\":0,\"open\":0}\n");
}

TEST_F(UpdateClock, FailureEndsTheRunWithStatusFour) {
    set("PSX_INPUT_UPDATE_CLOCK", kValidClock);
    ASSERT_EQ(configure(kQuietStart), 1);
    ASSERT_TRUE(update_clock_open_log());
    EXPECT_EXIT(debug_server_update_poll(0, 0xFFFF, 1), testing::ExitedWithCode(4),
                "accepted-update replay failed: non-digital P1 poll");
    EXPECT_NE(read_file(dir_.file("update-clock.jsonl"))
                  .find("{\"kind\":\"failure\",\"frame\":0,\"accepted\":0,\"reason\":\"non-digital P1 poll\"}\n"),
              std::string::npos);
    EXPECT_EQ(read_file(dir_.file("update-failure-access.jsonl")),
              "{\"kind\":\"coverage\",\"total_writes\":0,\"retained_writes\":0}\n");
    EXPECT_EXIT(update_fail("x"), testing::ExitedWithCode(4), "accepted-update replay failed: x");
}

TEST_F(UpdateClock, HistogramConfiguration) {
    const struct {
        const char* range;
        const char* sites;
        int result;
    } cases[] = {
        {nullptr, nullptr, 1},
        {nullptr, "80010000", 0},
        {"5,12", nullptr, 1},
        {"5,13", nullptr, 0},
        {"12,5", nullptr, 0},
        {"5,60001", nullptr, 0},
        {"5,12,", nullptr, 0},
        {"5,12", "80010000,8001000c", 1},
        {"5,12", "8001000", 0},                 // seven digits
        {"5,12", "80010002", 0},                // not a multiple of 4
        {"5,12", "80010000,80010000", 0},       // repeated
        {"5,12", "80010000,,80010004", 0},
    };
    for (const auto& c : cases) {
        input_instruction_histogram_reset();
        testsupport::ScopedEnv range("PSX_INPUT_HISTOGRAM_RANGE", c.range);
        testsupport::ScopedEnv sites("PSX_INPUT_HISTOGRAM_SITES", c.sites);
        EXPECT_EQ(input_instruction_histogram_configure(), c.result)
            << (c.range ? c.range : "-") << " " << (c.sites ? c.sites : "-");
    }
}

TEST_F(UpdateClock, HistogramWritesOneSetOfFilesPerWindowFrame) {
    set("PSX_INPUT_HISTOGRAM_RANGE", "1,1");
    set("PSX_INPUT_HISTOGRAM_SITES", "80010004");
    ASSERT_EQ(input_instruction_histogram_configure(), 1);
    input_instruction_histogram_record(0x80010000);  // before the window: not counted
    input_instruction_histogram_boundary(1);
    for (const uint32_t pc : {0x80010000u, 0x80010004u, 0x80010000u}) input_instruction_histogram_record(pc);
    input_instruction_histogram_boundary(2);
    input_instruction_histogram_record(0x80010000);  // after the window
    input_instruction_histogram_boundary(3);

    const std::string counts = read_file(dir_.file("instructions-000001.tsv"));
    EXPECT_EQ(counts.rfind("# retained=3 dropped=0 ", 0), 0u) << counts;
    EXPECT_NE(counts.find("\npc\tcount\n"), std::string::npos);
    EXPECT_NE(counts.find("\n80010000\t2\n"), std::string::npos);
    EXPECT_NE(counts.find("\n80010004\t1\n"), std::string::npos);
    const std::string sites = read_file(dir_.file("instruction-sites-000001.tsv"));
    EXPECT_NE(sites.find("retained=1 dropped=0"), std::string::npos);
    EXPECT_NE(sites.find("\n80010004\t1\t"), std::string::npos);  // its sequence number is 1
    EXPECT_EQ(read_file(dir_.file("sio-at-000001.json")), "[]");
    EXPECT_EQ(read_file(dir_.file("dma-at-000001.json")).rfind("{\"total\":", 0), 0u);
    EXPECT_FALSE(std::ifstream(dir_.file("instructions-000002.tsv")).good());
    EXPECT_FALSE(std::ifstream(dir_.file("instructions-000000.tsv")).good());
}

}  // namespace

}  // namespace update_clock_test
