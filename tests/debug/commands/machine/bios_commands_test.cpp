// BIOS commands: the active image against the loaded ROM's word sum, the HLE ring's status and
// empty tail, and the BIOS table-call log's tail and counts with their filters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/runtime/memory/memory_fixture.h"
#include "debug/debug_reply.h"
#include "debug/commands/machine/probes.h"
#include "runtime/bios/bios_hle.h"
#include "runtime/bios/bios_registry.h"

namespace bios_commands_test {

namespace {

class DebugBios : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        saved_ = psx_bios_image;
        psx_bios_hle_reset_for_test();
        memtest::boot();
    }
    void TearDown() override {
        psx_bios_image = saved_;
        psx_bios_hle_reset_for_test();
        reset_debug_commands();
    }
    PsxBiosImage saved_{};
};

TEST_F(DebugBios, InfoMatchesTheLoadedWordSum) {
    psx_bios_image = PsxBiosImage{0x500, 0x9000, 0x10000, 0x30000, 0xBFC0D000, 524288, 0xCAFE, 0, "ab\"c", "SCPH-1001", 1, 0};
    psx_bios_image.image_wordsum = memory_get_bios_checksum();
    char sum[16];
    std::snprintf(sum, sizeof sum, "%08X", memory_get_bios_checksum());
    EXPECT_EQ(run_debug_request(R"({"cmd":"bios_info","id":3})"),
              std::string(R"({"id":3,"ok":true,"image_id":"SCPH-1001","sha256":"ab\"c","crc32":"0000CAFE","size":524288,"bundled":1,)"
                          R"("kbless_ram_lo":"0x500","kbless_ram_hi":"0x9000","kbless_rom_off":"0x10000","shell_entry_phys":"0x30000",)"
                          R"("deliver_event_ret":"0xBFC0D000","image_wordsum":")") +
                  sum + "\",\"loaded_wordsum\":\"" + sum + "\",\"match\":1}\n");
    psx_bios_image.image_wordsum += 1;
    const std::string other = run_debug_request(R"({"cmd":"bios_info"})");
    EXPECT_EQ(other.substr(other.size() - 12), ",\"match\":0}\n") << "another ROM than the image describes";
}

TEST_F(DebugBios, HleStatusAndEmptyTail) {
    const std::string status = run_debug_request(R"({"cmd":"hle_dump","id":1})");
    EXPECT_EQ(status.rfind("{\"id\":1,\"ok\":true,\"backend\":\"", 0), 0u) << status;
    EXPECT_NE(status.find("\",\"boot_skip\":"), std::string::npos);
    EXPECT_EQ(status.substr(status.size() - 12), ",\"total\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"hle_dump","tail":5})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"start\":0,\"entries\":[],\"truncated\":0}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"hle_dump","tail":1,"since":70})"),
              "{\"id\":0,\"ok\":true,\"total\":0,\"start\":0,\"entries\":[],\"truncated\":0}\n")
        << "a since at or beyond the total lists nothing";
}

// The "seq" numbers of a reply's entries, in order.
std::vector<uint64_t> hle_seqs(const std::string& reply) {
    std::vector<uint64_t> seqs;
    for (size_t at = reply.find("{\"seq\":"); at != std::string::npos; at = reply.find("{\"seq\":", at + 1))
        seqs.push_back(std::strtoull(reply.c_str() + at + 7, nullptr, 10));
    return seqs;
}

// `count` distinct calls: record i has a0 = i, function i % 3 and route i % 2.
void record_hle_calls(uint32_t count) {
    CPUState cpu{};
    cpu.read_word = psx_read_word;
    for (uint32_t i = 0; i < count; ++i) {
        cpu.r[4] = i;
        bios_hle_record(&cpu, 0xB0, i % 3, uint8_t(i % 2), 0);
    }
}

TEST_F(DebugBios, HleTailSinceAndFilters) {
    record_hle_calls(20000);
    ASSERT_EQ(psx_hle_ring_seq(), 20000u);
    struct Case {
        const char* request;
        std::vector<uint64_t> seqs;
        uint64_t start;
    };
    const Case cases[] = {
        {R"({"cmd":"hle_dump","tail":5})", {19995, 19996, 19997, 19998, 19999}, 19995},
        {R"({"cmd":"hle_dump","tail":5,"fn":1})", {19996, 19999}, 19995},
        {R"({"cmd":"hle_dump","tail":5,"route":0})", {19996, 19998}, 19995},
        {R"({"cmd":"hle_dump","tail":6,"fn":0,"route":1})", {19995}, 19994},
        {R"({"cmd":"hle_dump","tail":1,"since":19997})", {19997, 19998, 19999}, 19997},
        {R"({"cmd":"hle_dump","tail":1,"since":20000})", {}, 20000},
        {R"({"cmd":"hle_dump","tail":1,"since":90000})", {}, 20000},
    };
    for (const Case& c : cases) {
        const std::string reply = run_debug_request(c.request);
        EXPECT_EQ(reply.rfind("{\"id\":0,\"ok\":true,\"total\":20000,\"start\":" + std::to_string(c.start) + ",\"entries\":[", 0), 0u)
            << c.request << " " << reply.substr(0, 100);
        EXPECT_EQ(hle_seqs(reply), c.seqs) << c.request;
        EXPECT_EQ(reply.substr(reply.size() - 17), "],\"truncated\":0}\n") << c.request;
    }
    // Since 0 is older than the ring: the walk starts at the oldest record held, unlimited by tail.
    const std::string all = run_debug_request(R"({"cmd":"hle_dump","tail":1,"since":0})");
    EXPECT_EQ(all.rfind(R"({"id":0,"ok":true,"total":20000,"start":3616,"entries":[{"seq":3616,)", 0), 0u) << all.substr(0, 100);
    const std::vector<uint64_t> seqs = hle_seqs(all);
    ASSERT_EQ(seqs.size(), size_t(PSX_HLE_RING_SIZE));
    EXPECT_EQ(seqs.back(), 19999u);
    EXPECT_EQ(hle_seqs(run_debug_request(R"({"cmd":"hle_dump","tail":100000})")).size(), size_t(PSX_HLE_RING_SIZE));
}

int entries(const std::string& reply, const std::string& key) {
    int n = 0;
    for (size_t at = reply.find(key); at != std::string::npos; at = reply.find(key, at + 1)) ++n;
    return n;
}

TEST_F(DebugBios, BiosCallTailAndCounts) {
    for (uint32_t i = 0; i < 12; ++i) psx_bioscall_record(i < 6 ? 0xA0 : 0xB0, 3 + (i & 1), 0xBFC01000 + i, i, 0, 0, 0, 0x80010000);
    const std::string tail = run_debug_request(R"({"cmd":"bioscall_dump","tail":10,"index":3,"id":1})");
    EXPECT_EQ(tail.rfind(R"({"id":1,"ok":true,"total":12,"tail":10,"entries":[{"seq":2,"table":"0x000000A0","index":3,)"
                         R"("func":"0xBFC01002","a0":"0x00000002",)",
                         0),
              0u)
        << tail;
    EXPECT_EQ(entries(tail, "{\"seq\":"), 5);
    EXPECT_EQ(entries(tail, "\"index\":4"), 0);
    EXPECT_EQ(entries(run_debug_request(R"({"cmd":"bioscall_dump","tail":100,"table":"0xB0"})"), "{\"seq\":"), 6);
    const std::string counts = run_debug_request(R"({"cmd":"bioscall_dump"})");
    EXPECT_EQ(counts.rfind(R"({"id":0,"ok":true,"total":12,"unique":4,"counts":[)", 0), 0u) << counts;
    EXPECT_EQ(entries(counts, "\"count\":3"), 4);
    EXPECT_EQ(run_debug_request(R"({"cmd":"bioscall_dump","table":"0xA0","index":4})"),
              "{\"id\":0,\"ok\":true,\"total\":12,\"unique\":4,\"counts\":[{\"table\":\"0x000000A0\",\"index\":4,\"count\":3}]}\n");
}

}  // namespace

}  // namespace bios_commands_test
