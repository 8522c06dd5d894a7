// "pgxp_store_ring", "pgxp_shadow" and "pgxp_miss_ring" over the precise-geometry engine's real
// rings and shadows.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/pgxp/pgxp_words.h"
#include "tests/gpu/pgxp/pgxp_fixture.h"

namespace pgxp_ring_commands_test {

namespace {

using pgxptest::fx;
using pgxptest::word;

class PgxpRingCommands : public pgxptest::Fixture {
protected:
    void SetUp() override {
        pgxptest::Fixture::SetUp();
        pgxp_set_enabled(1);
        pgxp_set_trace_sources(&pc_, &frame_);
    }
    void TearDown() override {
        pgxp_set_trace_sources(nullptr, nullptr);
        pgxptest::Fixture::TearDown();
    }
    // A store of a precise word by the guest at this pc in this frame.
    void store(uint32_t pc, uint64_t frame, uint32_t address, uint32_t value = 0x00010001u) {
        pc_ = pc;
        frame_ = frame;
        pgxptest::store_precise(address, value, fx(1.5), fx(1.25), 9);
    }
    uint32_t pc_ = 0;
    uint64_t frame_ = 0;
};

// The numbers after every `"key":` of a reply, in order.
std::vector<uint64_t> numbers(const std::string& reply, const std::string& key) {
    std::vector<uint64_t> out;
    const std::string pattern = "\"" + key + "\":";
    for (size_t at = reply.find(pattern); at != std::string::npos; at = reply.find(pattern, at + 1))
        out.push_back(std::strtoull(reply.c_str() + at + pattern.size(), nullptr, 10));
    return out;
}

size_t occurrences(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

uint64_t store_total() { return pgxp_store_ring(nullptr, nullptr); }

std::string stores(const std::string& members) {
    return run_debug_request("{\"cmd\":\"pgxp_store_ring\",\"id\":6" + members + "}");
}

TEST_F(PgxpRingCommands, StoreRingSelectsByAddressPcFrameAndCount) {
    // Frames unique to this run, so stores of earlier runs never match.
    const uint64_t f = 0x40000000u + store_total();
    const uint64_t s = store_total();
    store(0x80011000u, f, 0x80010000u);      // r0
    store(0x80011004u, f, 0x8000FFFCu);      // r1
    store(0x80011000u, f + 1, 0x80010004u);  // r2
    store(0x80011008u, f, 0x80010010u);      // r3
    store(0x80011000u, f, 0x801FFFFCu);      // r4
    const std::string fr = ",\"frame\":" + std::to_string(f);
    const struct {
        std::string members;
        std::vector<uint64_t> records;
    } cases[] = {
        {fr, {0, 1, 3, 4}},
        {",\"frame\":" + std::to_string(f + 1), {2}},
        {",\"frame\":" + std::to_string(f + 2), {}},
        {fr + ",\"addr_lo\":\"0x80010000\"", {0, 3, 4}},  // no "addr_hi": everything above
        {fr + ",\"addr_lo\":\"80010000\",\"addr_hi\":\"0x80010010\"", {0}},  // upper bound excluded
        {fr + ",\"addr_hi\":\"0X80010001\"", {0, 1}},
        {fr + ",\"addr_lo\":2147549184", {0, 3, 4}},  // bare decimal 0x80010000
        {fr + ",\"pc\":\"0x80011000\"", {0, 4}},
        {fr + ",\"pc\":\"0x80011008\",\"addr_lo\":\"0x80010000\"", {3}},
        {",\"pc\":\"0x80011000\",\"count\":2", {2, 4}},  // any frame, the newest two
        {fr + ",\"count\":0", {4}},
        {fr + ",\"count\":-9", {4}},
        {fr + ",\"count\":\"many\"", {0, 1, 3, 4}},  // not a number: the default
    };
    const uint64_t total = store_total();
    for (const auto& c : cases) {
        const std::string reply = stores(c.members);
        std::vector<uint64_t> want;
        for (uint64_t r : c.records) want.push_back(s + r);
        EXPECT_EQ(reply.rfind("{\"id\":6,\"ok\":true,\"total\":" + std::to_string(total) +
                                  ",\"count\":" + std::to_string(want.size()) + ",\"stores\":[",
                              0),
                  0u)
            << c.members << "\n"
            << reply;
        EXPECT_EQ(numbers(reply, "seq"), want) << c.members;
    }
}

TEST_F(PgxpRingCommands, StoreRingListsEveryFieldOfTheRecord) {
    const uint64_t f = 0x50000000u + store_total();
    const uint64_t s = store_total();
    pc_ = 0x8001ABCCu;
    frame_ = f;
    pgxp_test_seed_gte_sxy(2, 0xFFF0FFFBu, fx(-5.5), fx(-16.25), 0, 1);
    psx_pgxp_cop2(nullptr, pgxptest::i_type(0x3A, 0, 14, 0), 0xFFF0FFFBu, 0x80030008u);
    EXPECT_EQ(stores(",\"frame\":" + std::to_string(f)),
              "{\"id\":6,\"ok\":true,\"total\":" + std::to_string(s + 1) + ",\"count\":1,\"stores\":[{\"seq\":" +
                  std::to_string(s) + ",\"f\":" + std::to_string(f) +
                  ",\"pc\":\"0x8001ABCC\",\"a\":\"0x80030008\",\"v\":\"0xFFF0FFFB\",\"op\":\"0x3A\",\"reg\":14,"
                  "\"src_live\":1,\"src_flags\":3,\"dst_flags\":3,\"x16\":-360448,\"y16\":-1064960}]}\n");
}

TEST_F(PgxpRingCommands, StoreRingCountStopsAt65536) {
    const uint64_t f = 0x60000000u + store_total();
    for (int i = 0; i < 65540; ++i) store(0x80011000u, f, 0x80010000u + 4u * uint32_t(i & 0xFF));
    const uint64_t newest = store_total() - 1;
    const std::vector<uint64_t> got = numbers(stores(",\"frame\":" + std::to_string(f) + ",\"count\":1000000"), "seq");
    ASSERT_EQ(got.size(), 65536u);
    EXPECT_EQ(got.front(), newest - 65535);
    EXPECT_EQ(got.back(), newest);
    EXPECT_EQ(numbers(stores(",\"frame\":" + std::to_string(f)), "seq").size(), 1024u) << "the default count";
}

// A fresh process has never armed the engine: the store ring does not exist.
TEST(PgxpStoreRingCommandDeathTest, NeverArmedEngineHasNoStoreRing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool refused =
                stores("") == "{\"id\":6,\"ok\":false,\"error\":\"pgxp store ring not allocated (engine never armed)\"}\n";
            pgxp_set_enabled(1);
            pgxp_set_enabled(0);
            const bool armed = stores("").rfind("{\"id\":6,\"ok\":true,\"total\":0,\"count\":0,\"stores\":[]}", 0) == 0;
            std::exit(refused && armed ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

std::string shadow(const std::string& members) {
    return run_debug_request("{\"cmd\":\"pgxp_shadow\",\"id\":7" + members + "}");
}

std::string slot(uint32_t key, int live, uint32_t value, int flags, int32_t x, int32_t y, int z) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "{\"key\":\"0x%08X\",\"live\":%d,\"value\":\"0x%08X\",\"flags\":%d,\"x16\":%d,\"y16\":%d,\"z\":%d}",
                  key, live, value, flags, x, y, z);
    return text;
}

std::string slots(const std::vector<std::string>& list) {
    std::string out = "{\"id\":7,\"ok\":true,\"slots\":[";
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
    return out + "]}\n";
}

TEST_F(PgxpRingCommands, ShadowReadsMemoryWordsAndRegisters) {
    pgxptest::store_precise(0x80040000u, word(3, 4), fx(3.5), fx(4.25), 300);
    pgxptest::store_precise(0x80040004u, word(-2, 7), fx(-2.75), fx(7), 0);
    pgxptest::store_precise(0x80FFFFF8u, word(1, 1), fx(1), fx(1), 1);
    pgxp_test_seed_gte_sxy(1, word(8, 9), fx(8.5), fx(9.5), 12, 1);
    pgxp_test_seed_gte_sxy(2, word(10, 11), fx(10), fx(11), 0, 0);
    pgxptest::load_word(31, 0x80040000u, word(3, 4));
    const std::string a = slot(0x80040000u, 1, word(3, 4), 7, fx(3.5), fx(4.25), 300);
    const std::string b = slot(0x80040004u, 1, word(-2, 7), 3, fx(-2.75), fx(7), 0);
    const struct {
        std::string members;
        std::string reply;
    } cases[] = {
        {",\"addr\":\"0x80040000\",\"count\":2", slots({a, b})},
        {",\"space\":\"ram\",\"addr\":\"80040004\"", slots({b})},  // "count" 1 by default
        {",\"addr\":\"0x80040000\",\"count\":0", slots({a})},
        {",\"addr\":\"0x81000000\",\"count\":4", slots({})},  // no shadow: an empty list
        {",\"addr\":\"0x80040002\"", slots({})},              // not a word address
        {",\"space\":\"gpr\",\"index\":31", slots({slot(31, 1, word(3, 4), 7, fx(3.5), fx(4.25), 300)})},
        {",\"space\":\"gpr\",\"index\":34", slots({})},
        {",\"space\":\"gpr\",\"index\":-1", slots({})},
        {",\"space\":\"gte\",\"index\":13,\"count\":2",
         slots({slot(13, 1, word(8, 9), 7, fx(8.5), fx(9.5), 12), slot(14, 0, word(10, 11), 3, fx(10), fx(11), 0)})},
    };
    for (const auto& c : cases) EXPECT_EQ(shadow(c.members), c.reply) << c.members;

    // Dead shadows keep what earlier writers left in them; the keys and liveness are the reply's own.
    const struct {
        std::string members;
        std::vector<std::string> keys;
        std::vector<uint64_t> live;
    } walks[] = {
        {",\"addr\":\"0x80040000\",\"count\":3", {"0x80040000", "0x80040004", "0x80040008"}, {1, 1, 0}},
        {",\"addr\":\"0x80FFFFF8\",\"count\":5", {"0x80FFFFF8", "0x80FFFFFC"}, {1, 0}},  // stops at the gap
        {",\"space\":\"gpr\",\"index\":32,\"count\":9", {"0x00000020", "0x00000021"}, {0, 0}},
        {",\"space\":\"gte\",\"index\":31,\"count\":3", {"0x0000001F"}, {0}},
    };
    for (const auto& w : walks) {
        const std::string reply = shadow(w.members);
        std::vector<std::string> got;
        for (size_t at = reply.find("\"key\":\""); at != std::string::npos; at = reply.find("\"key\":\"", at + 1))
            got.push_back(reply.substr(at + 7, 10));
        EXPECT_EQ(got, w.keys) << w.members;
        EXPECT_EQ(numbers(reply, "live"), w.live) << w.members;
    }
}

TEST_F(PgxpRingCommands, ShadowCountStopsAt256) {
    const std::string reply = shadow(",\"addr\":\"0x80050000\",\"count\":1000");
    EXPECT_EQ(occurrences(reply, "\"key\":"), 256u);
    EXPECT_NE(reply.find("{\"key\":\"0x800503FC\","), std::string::npos);
    EXPECT_EQ(reply.find("0x80050400"), std::string::npos);
}

// The widest slot the engine can hold takes 107 characters, so 256 of them stay under the
// 28,672-character limit of the text buffer and the reply stays whole.
TEST_F(PgxpRingCommands, ShadowOfWidestSlotsFitsTheBuffer) {
    for (uint32_t i = 0; i < 256; ++i)
        pgxptest::store_precise(0x80060000u + 4 * i, 0x8000FFFFu, INT32_MIN, INT32_MIN, 65535);
    const std::string reply = run_debug_request(R"({"cmd":"pgxp_shadow","id":-2147483647,"addr":"0x80060000","count":256})");
    EXPECT_EQ(occurrences(reply, "\"live\":1,\"value\":\"0x8000FFFF\",\"flags\":7,\"x16\":-2147483648,"
                                 "\"y16\":-2147483648,\"z\":65535}"),
              256u);
    EXPECT_EQ(reply.substr(reply.size() - 3), "]}\n");
    EXPECT_LT(reply.size(), 28672u);
}

uint64_t miss_total() { return pgxp_word_miss_ring(nullptr, nullptr); }

std::string misses(const std::string& members) {
    return run_debug_request("{\"cmd\":\"pgxp_miss_ring\",\"id\":8" + members + "}");
}

std::string miss(uint64_t seq, uint32_t addr, uint32_t packet, uint32_t shadow_word, int flags, int live,
                 const char* reason) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "{\"seq\":%llu,\"addr\":\"0x%08X\",\"packet\":\"0x%08X\",\"shadow\":\"0x%08X\",\"flags\":%d,"
                  "\"live\":%d,\"reason\":\"%s\"}",
                  static_cast<unsigned long long>(seq), addr, packet, shadow_word, flags, live, reason);
    return text;
}

TEST_F(PgxpRingCommands, MissRingListsTheLastMissesOldestFirst) {
    pgxptest::store_precise(0x80070000u, word(3, 4), fx(3.5), fx(4.5), 50);
    pgxptest::store_precise(0x80070004u, word(5, 6), fx(5.5), fx(6.5), 0);
    pgxptest::store_precise(0x80070008u, word(7, 8), fx(7.5), fx(8.5), 60);
    pgxptest::load_word(5, 0x80070008u, word(7, 9));  // the high half changed: y no longer valid
    const pgxptest::Shadow left = pgxptest::shadow(0, 0x8007000Cu);  // dead, with what an earlier writer left
    const uint64_t s = miss_total();
    pgxp_load_precise_word(0x01000000u, 0x11112222u, nullptr, nullptr, nullptr);
    pgxp_load_precise_word(0x8007000Cu, 0x33334444u, nullptr, nullptr, nullptr);
    pgxp_load_precise_word(0x80070000u, 0x55556666u, nullptr, nullptr, nullptr);
    pgxp_load_precise_word(0x80070008u, word(7, 9), nullptr, nullptr, nullptr);
    pgxp_load_precise_word(0x80070004u, word(5, 6), nullptr, nullptr, nullptr);
    pgxp_load_precise_word(0x80070000u, word(3, 4), nullptr, nullptr, nullptr);  // a hit: no entry
    const std::string all[5] = {
        miss(s, 0x01000000u, 0x11112222u, 0, 0, 0, "untracked"),
        miss(s + 1, 0x8007000Cu, 0x33334444u, left.value, int(left.flags & 0xFF), 0, "untracked"),
        miss(s + 2, 0x80070000u, 0x55556666u, word(3, 4), 7, 1, "mismatch"),
        miss(s + 3, 0x80070008u, word(7, 9), word(7, 9), 1, 1, "partial"),
        miss(s + 4, 0x80070004u, word(5, 6), word(5, 6), 3, 1, "no_z"),
    };
    const std::string head = "{\"id\":8,\"ok\":true,\"total\":" + std::to_string(s + 5) + ",\"entries\":[";
    EXPECT_EQ(misses(",\"count\":2"), head + all[3] + "," + all[4] + "]}\n");
    EXPECT_EQ(misses(",\"count\":1"), head + all[4] + "]}\n");
    EXPECT_EQ(misses(",\"count\":0"), head + "]}\n");
    EXPECT_EQ(misses(",\"count\":-4"), head + "]}\n");
    const std::string latest = misses("");
    const std::string five = all[0] + "," + all[1] + "," + all[2] + "," + all[3] + "," + all[4] + "]}\n";
    EXPECT_EQ(latest.substr(latest.size() - five.size()), five);
    EXPECT_EQ(occurrences(latest, "\"seq\":"), std::min<uint64_t>(s + 5, 256)) << "256 by default";
}

TEST_F(PgxpRingCommands, MissRingCountBeyondTheRingListsEveryHeldEntry) {
    for (int i = 0; i < 8200; ++i) pgxp_load_precise_word(0x01000000u, uint32_t(i), nullptr, nullptr, nullptr);
    const uint64_t total = miss_total();
    const std::vector<uint64_t> seq = numbers(misses(",\"count\":100000"), "seq");
    ASSERT_EQ(seq.size(), 8192u);
    EXPECT_EQ(seq.front(), total - 8192);
    EXPECT_EQ(seq.back(), total - 1);
}

// The reply is sized by the entries it lists, so a huge count lists the held ones instead of failing.
TEST_F(PgxpRingCommands, MissRingHugeCountListsTheHeldEntries) {
    const std::string all = misses(",\"count\":100000");
    ASSERT_EQ(all.rfind("{\"id\":8,\"ok\":true,", 0), 0u) << all.substr(0, 80);
    for (const char* count : {"10000000000000", "9223372036854775807"})
        EXPECT_EQ(misses(std::string(",\"count\":") + count), all) << count;
}

// A fresh process has seen no misses: the ring answers an empty list even for a large count.
TEST(PgxpMissRingCommandDeathTest, EmptyRingAnswersEmpty) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        { std::exit(misses(",\"count\":5000") == "{\"id\":8,\"ok\":true,\"total\":0,\"entries\":[]}\n" ? 0 : 1); },
        testing::ExitedWithCode(0), "");
}

// Fields of the wrong type read as the field scans give them: defaults, or text as an address.
TEST_F(PgxpRingCommands, WrongTypedFields) {
    pgxptest::store_precise(0x80000000u, word(1, 2), fx(1), fx(2), 5);
    const std::string first = slot(0x80000000u, 1, word(1, 2), 7, fx(1), fx(2), 5);
    const std::string zero = slot(0, 1, word(1, 2), 7, fx(1), fx(2), 5);  // the same word by its physical address
    EXPECT_EQ(shadow(",\"space\":7"), slots({zero}));  // not a register space
    EXPECT_EQ(shadow(",\"space\":\"gprxxxxxxxxxxxxxxxxx\""), slots({zero}));
    EXPECT_EQ(shadow(",\"addr\":true"), slots({zero}));  // no hexadecimal digits: address 0
    EXPECT_EQ(shadow(",\"addr\":[4]"), slots({zero}));
    EXPECT_EQ(shadow(",\"space\":\"gte\",\"index\":\"x\",\"count\":\"y\"").rfind("{\"id\":7,\"ok\":true,\"slots\":[{\"key\":\"0x00000000\",", 0), 0u);
    EXPECT_EQ(shadow(",\"count\":\"x\",\"addr\":\"0x80000000\""), slots({first}));
    EXPECT_EQ(misses(",\"count\":\"all\"").rfind("{\"id\":8,\"ok\":true,\"total\":", 0), 0u);
    const std::string reply = stores(",\"frame\":\"now\",\"count\":1");
    EXPECT_EQ(reply.rfind("{\"id\":6,\"ok\":true,", 0), 0u) << reply;
    EXPECT_EQ(occurrences(reply, "\"seq\":"), 1u) << reply;
    EXPECT_EQ(run_debug_request(R"({"cmd":"pgxp_shadow","id":7,"addr":"0x80000000)"),
              "{\"id\":7,\"ok\":false,\"error\":\"invalid JSON\"}\n");
}

}  // namespace

}  // namespace pgxp_ring_commands_test
