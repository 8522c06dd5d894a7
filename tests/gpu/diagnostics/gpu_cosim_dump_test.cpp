// Co-simulation dump: the line of register pairs and how it is cut short.
#include <gtest/gtest.h>

#include <string>

#include "tests/gpu/fake_backend.h"
#include "gpu/diagnostics/gpu_cosim_dump.h"
#include "gpu/gpu_state.h"

namespace gpu_cosim_dump_test {

namespace {

class CosimDump : public testing::Test {
protected:
    void SetUp() override { gpu_test_reset(); }
};

std::string dump(size_t size, int* result = nullptr) {
    std::string buffer(size, '#');
    const int r = gpu_cosim_dump(buffer.data(), size);
    if (result) *result = r;
    return std::string(buffer.c_str());
}

TEST_F(CosimDump, SixteenBytesHoldTheFirstPairAndThreeCharactersOfTheSecond) {
    int result = 0;
    EXPECT_EQ(dump(16, &result), " texpage_x 0 te");
    EXPECT_EQ(result, 12) << "the length the second pair wanted";
}

TEST_F(CosimDump, WholeLineInOrderWithSignedFieldsAsTheirBits) {
    g_gpu.draw_offset_x = -5;
    g_gpu.texpage_x = 0xA;
    g_gpu.gp0_cmd_buf[3] = 0x1F;
    const std::string line = dump(8192);
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.rfind(" texpage_x a texpage_y 0 ", 0), 0u);
    EXPECT_NE(line.find(" draw_offset_x fffffffb "), std::string::npos);
    EXPECT_NE(line.find(" gp0_state 0 gp0_cmd_buf0 00000000"), std::string::npos);
    EXPECT_NE(line.find(" gp0_cmd_buf3 0000001f "), std::string::npos);
    EXPECT_NE(line.find(" gp0_cmd_buf15 00000000 gp0_words_collected "), std::string::npos);
    EXPECT_NE(line.find(" gp0_cmd_source_addr ffffffff "), std::string::npos);
    const std::string end = " vram_read_row 0\n";
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
}

TEST_F(CosimDump, TinyAndMissingBuffers) {
    EXPECT_EQ(gpu_cosim_dump(nullptr, 64), 0);
    char one[1] = {'#'};
    gpu_cosim_dump(one, 1);
    EXPECT_EQ(one[0], '\0');
    char two[2] = {'#', '#'};
    gpu_cosim_dump(two, 2);
    EXPECT_EQ(std::string(two), " ");
}

}  // namespace

}  // namespace gpu_cosim_dump_test
