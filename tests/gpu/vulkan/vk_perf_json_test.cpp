// The Vulkan frame statistics as JSON: record selection, and a buffer too small for them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gpu/vulkan/vk_internal.h"
#include "gpu/vulkan/vk_services.h"

namespace vk_perf_json_test {

namespace {

class VkPerfJson : public ::testing::Test {
protected:
    void SetUp() override { vk_stats_reset(); }
    void TearDown() override { vk_stats_reset(); }
};

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(VkPerfJson, NoRecordsOrNoneAskedIsAnEmptyArray) {
    char buffer[64];
    int truncated = -1;
    EXPECT_EQ(vk_perf_json(buffer, sizeof buffer, 5, &truncated), 2u);
    EXPECT_STREQ(buffer, "[]");
    EXPECT_EQ(truncated, 0);
    vk_stats_record(1);
    EXPECT_EQ(vk_perf_json(buffer, sizeof buffer, 0, &truncated), 2u);
    EXPECT_STREQ(buffer, "[]");
}

TEST_F(VkPerfJson, TheLastRecordsOldestFirstAndAtMostTheRing) {
    for (uint32_t i = 0; i < 300; ++i) {
        g_vk_stats.geo = i;
        vk_stats_record(1000 + i);
    }
    std::string big(1 << 20, '\0');
    int truncated = -1;
    const size_t n = vk_perf_json(big.data(), big.size(), 1000, &truncated);
    const std::string text(big.c_str());
    EXPECT_EQ(n, text.size());
    EXPECT_EQ(truncated, 0);
    EXPECT_EQ(count(text, "{\"f\":"), 256u);
    EXPECT_EQ(text.find("{\"f\":44,\"qpc\":1044,"), 1u);
    EXPECT_NE(text.find("\"geo\":299,"), std::string::npos);
    EXPECT_EQ(text.back(), ']');

    char small[64];
    EXPECT_EQ(vk_perf_json(small, sizeof small, 2, &truncated), 2u);
}

TEST_F(VkPerfJson, ASmallBufferGetsWhatFitsAndReportsTruncation) {
    for (int i = 0; i < 20; ++i) vk_stats_record(uint64_t(i));
    for (size_t size : {size_t(1), size_t(2), size_t(100), size_t(400), size_t(1000)}) {
        std::string buffer(size + 16, '#');
        int truncated = 0;
        const size_t n = vk_perf_json(buffer.data(), size, 20, &truncated);
        EXPECT_LT(n, size) << size;
        EXPECT_EQ(std::strlen(buffer.c_str()), n) << size;
        EXPECT_EQ(buffer[size], '#') << size;  // nothing written past the buffer
        EXPECT_EQ(truncated, 1) << size;
    }
}

}  // namespace

}  // namespace vk_perf_json_test
