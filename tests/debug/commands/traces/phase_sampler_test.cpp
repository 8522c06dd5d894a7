// The phase sampler's hot-address table and the profiling commands' replies.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "debug/commands/traces/phase_sampler.h"

namespace phase_sampler_test {

namespace {

class DebugPhaseSampler : public ::testing::Test {
protected:
    void SetUp() override { reset_debug_commands(); }
    void TearDown() override { reset_debug_commands(); }
};

TEST_F(DebugPhaseSampler, HotAddressesByCountFirstMetWinsATie) {
    // Static samples: 0x100 three times, 0x200 and 0x300 twice each, 0x400 once. Of equal counts
    // the address met first in slot order leads: 0x300 hashes to slot 1216, 0x200 to 2176.
    const uint32_t order[] = {0x200, 0x100, 0x300, 0x100, 0x200, 0x300, 0x100, 0x400, 0};
    for (uint32_t address : order) phase_sampler_sample(1000, 3, address, false);
    const std::string reply = run_debug_request(R"({"cmd":"phase_hot","set":"s","top":3})");
    const size_t top = reply.find("\"top\":[");
    ASSERT_NE(top, std::string::npos) << reply;
    EXPECT_NE(reply.find("\"set\":\"static\""), std::string::npos) << reply;
    const std::string list = reply.substr(top);
    const size_t a = list.find("\"0x00000100\",\"samples\":3");
    const size_t b = list.find("\"0x00000200\",\"samples\":2");
    const size_t c = list.find("\"0x00000300\",\"samples\":2");
    ASSERT_NE(a, std::string::npos) << list;
    ASSERT_NE(b, std::string::npos) << list;
    ASSERT_NE(c, std::string::npos) << list;
    EXPECT_LT(a, c);
    EXPECT_LT(c, b);
    EXPECT_EQ(list.find("0x00000400"), std::string::npos);
}

TEST_F(DebugPhaseSampler, SeventeenthAddressInOneProbeRunIsADrop) {
    // Multiples of 4 x 4096 all hash to slot 0, so seventeen of them need a seventeen-slot run.
    for (uint32_t k = 1; k <= 16; ++k) phase_sampler_sample(1000, 3, k * 0x4000u, false);
    EXPECT_NE(run_debug_request(R"({"cmd":"phase_hot","set":"s"})").find("\"hash_drops\":0,"), std::string::npos);
    phase_sampler_sample(1000, 3, 17 * 0x4000u, false);
    phase_sampler_sample(1000, 3, 16 * 0x4000u, false);  // already held: counted, not dropped
    const std::string reply = run_debug_request(R"({"cmd":"phase_hot","set":"s","top":1})");
    EXPECT_NE(reply.find("\"hash_drops\":1,"), std::string::npos) << reply;
    EXPECT_NE(reply.find("{\"addr\":\"0x00040000\",\"samples\":2,"), std::string::npos) << reply;
}

TEST_F(DebugPhaseSampler, ProfileRightAfterStartIsEmpty) {
    const std::string reply = run_debug_request(R"({"cmd":"phase_profile"})");
    EXPECT_NE(reply.find("\"samples\":0,"), std::string::npos) << reply;
    for (const char* share : {"interp_share", "native_share", "static_share", "gpu_share", "other_share", "exc_share"}) {
        EXPECT_NE(reply.find("\"" + std::string(share) + "\":0.0000,"), std::string::npos) << share << " " << reply;
    }
}

TEST_F(DebugPhaseSampler, ProfileWindowIsClamped) {
    EXPECT_NE(run_debug_request(R"({"cmd":"phase_profile","window":100})").find("\"window_s\":62,"), std::string::npos);
    EXPECT_NE(run_debug_request(R"({"cmd":"phase_profile","window":0})").find("\"window_s\":1,"), std::string::npos);
}

TEST_F(DebugPhaseSampler, EmptyCallStackProfile) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"ce_profile","id":2})"),
              "{\"id\":2,\"ok\":true,\"ce\":{\"cur_frame\":4294967295,\"cur_entries\":0,\"cur_max_kb\":0,\"trip\":{\"frame\":0,"
              "\"kb\":0,\"base\":\"0x0\",\"dealloc\":\"0x0\",\"sp\":\"0x0\"},\"frames\":[]}}\n");
}

}  // namespace

}  // namespace phase_sampler_test
