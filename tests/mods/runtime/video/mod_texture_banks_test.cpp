// Mod texture banks: definition and its budget, forgetting, the resolver, session resets and the
// batching test.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mods/runtime/video/mod_texture_banks.h"
#include "runtime/clock/clock.h"

namespace mod_texture_banks_test {

namespace {

std::vector<uint16_t> texels(uint32_t width, uint32_t height, uint16_t seed) {
    std::vector<uint16_t> out(size_t{width} * height);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint16_t>(seed + i * 7);
    return out;
}

// Pixels of a bank without asking a resolver (none is installed in these tests unless said).
const uint16_t* pixels_of(uint32_t bank, int32_t* width = nullptr, int32_t* height = nullptr) {
    int32_t w = -1, h = -1;
    const uint16_t* p = mod_texture_bank_pixels(bank, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
    return p;
}

struct TextureBanks : ::testing::Test {
    void SetUp() override {
        g_psx_render_pass_active = 0;
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
    }
    void TearDown() override {
        g_psx_render_pass_active = 0;
        mod_texture_banks_reset_session();
    }
};

TEST_F(TextureBanks, DefiningABankAgainKeepsTheFirstContents) {
    const std::vector<uint16_t> first = texels(4, 4, 1);
    std::vector<uint16_t> other = first;
    other[15] ^= 1;
    ASSERT_EQ(psx_mod_define_texture_bank(7, 4, 4, first.data()), 1);
    struct Case {
        const char* name;
        uint32_t width, height;
        const uint16_t* data;
        int result;
    } cases[] = {
        {"same texels", 4, 4, first.data(), 1},
        {"one texel differs", 4, 4, other.data(), 0},
        {"same bytes, other shape", 8, 2, first.data(), 0},
        {"smaller", 2, 2, first.data(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(psx_mod_define_texture_bank(7, c.width, c.height, c.data), c.result) << c.name;
    int32_t w = 0, h = 0;
    const uint16_t* p = pixels_of(7, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(std::vector<uint16_t>(p, p + 16), first);
    EXPECT_NE(p, first.data()) << "the bank holds its own copy";
}

TEST_F(TextureBanks, DefinitionChecksItsArguments) {
    const std::vector<uint16_t> big = texels(1024, 512, 3);
    struct Case {
        uint32_t bank, width, height;
        const uint16_t* data;
        int result;
    } cases[] = {
        {0, 1, 1, big.data(), 0},          {65536, 1, 1, big.data(), 0},  {65535, 1, 1, big.data(), 1},
        {2, 0, 1, big.data(), 0},          {3, 1025, 1, big.data(), 0},   {4, 1024, 1, big.data(), 1},
        {5, 1, 0, big.data(), 0},          {6, 1, 513, big.data(), 0},    {7, 1, 512, big.data(), 1},
        {8, 1, 1, nullptr, 0},             {9, 1024, 512, big.data(), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_mod_define_texture_bank(c.bank, c.width, c.height, c.data), c.result)
            << "bank " << c.bank << " " << c.width << "x" << c.height;
    }
}

TEST_F(TextureBanks, TheBudgetHoldsTwoHundredFiftySixFullBanks) {
    const std::vector<uint16_t> full = texels(1024, 512, 9);  // 1 MiB
    for (uint32_t bank = 1; bank <= 256; ++bank) ASSERT_EQ(psx_mod_define_texture_bank(bank, 1024, 512, full.data()), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(257, 1024, 512, full.data()), 0) << "256 MiB reached";
    EXPECT_EQ(psx_mod_define_texture_bank(258, 1, 1, full.data()), 0) << "not even one texel more";
    EXPECT_EQ(pixels_of(257), nullptr);
    ASSERT_EQ(psx_mod_forget_texture_bank_range(100, 1), 1);
    EXPECT_EQ(psx_mod_define_texture_bank(257, 1024, 512, full.data()), 1) << "the forgotten MiB is free again";
}

TEST_F(TextureBanks, ForgettingARangeChecksItsBounds) {
    struct Case {
        uint32_t first, count;
        int result;
    } cases[] = {
        {65535, 1, 1}, {65535, 2, 0}, {0, 1, 0}, {1, 0, 0}, {1, 65535, 1}, {1, 65536, 0}, {0xFFFFFFFFu, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(psx_mod_forget_texture_bank_range(c.first, c.count), c.result) << c.first << " + " << c.count;
    }
}

TEST_F(TextureBanks, AForgottenBankCanBeDefinedWithNewContents) {
    const std::vector<uint16_t> a = texels(2, 2, 1), b = texels(3, 1, 50);
    ASSERT_EQ(psx_mod_define_texture_bank(9, 2, 2, a.data()), 1);
    ASSERT_EQ(psx_mod_define_texture_bank(10, 2, 2, a.data()), 1);
    ASSERT_EQ(psx_mod_forget_texture_bank_range(9, 1), 1);
    int32_t w = -1, h = -1;
    EXPECT_EQ(pixels_of(9, &w, &h), nullptr);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_NE(pixels_of(10), nullptr) << "outside the range";
    ASSERT_EQ(psx_mod_define_texture_bank(9, 3, 1, b.data()), 1);
    const uint16_t* p = pixels_of(9, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(std::vector<uint16_t>(p, p + 3), b);
}

TEST_F(TextureBanks, PixelsOfBadRequestsAreNull) {
    const std::vector<uint16_t> a = texels(1, 1, 1);
    ASSERT_EQ(psx_mod_define_texture_bank(1, 1, 1, a.data()), 1);
    int32_t w = 0, h = 0;
    EXPECT_EQ(mod_texture_bank_pixels(0, &w, &h), nullptr);
    EXPECT_EQ(mod_texture_bank_pixels(65536, &w, &h), nullptr);
    EXPECT_EQ(mod_texture_bank_pixels(1, nullptr, &h), nullptr);
    EXPECT_EQ(mod_texture_bank_pixels(1, &w, nullptr), nullptr);
    EXPECT_EQ(pixels_of(2), nullptr) << "undefined, no resolver";
}

// The resolver of these tests: defines the bank asked for, and records what it could do inside.
struct ResolverLog {
    int calls = 0;
    int forget_inside = -1;
    int reset_inside = -1;
    const uint16_t* nested = reinterpret_cast<const uint16_t*>(1);
    bool define = true;
};
ResolverLog g_log;

void resolver(uint32_t bank, int32_t*, int32_t*) {
    ++g_log.calls;
    g_log.forget_inside = psx_mod_forget_texture_bank_range(bank, 1);
    g_log.reset_inside = mod_texture_banks_reset_session();
    int32_t w = 0, h = 0;
    g_log.nested = mod_texture_bank_pixels(bank, &w, &h);
    if (g_log.define) {
        const std::vector<uint16_t> t = texels(2, 3, static_cast<uint16_t>(bank));
        psx_mod_define_texture_bank(bank, 2, 3, t.data());
    }
}

TEST_F(TextureBanks, TheResolverDefinesABankOnFirstUseAndIsNotReentered) {
    g_log = ResolverLog{};
    psx_mod_set_texture_bank_resolver(resolver);
    int32_t w = 0, h = 0;
    const uint16_t* p = mod_texture_bank_pixels(40, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(g_log.calls, 1) << "the nested request did not call it again";
    EXPECT_EQ(g_log.nested, nullptr) << "the bank was still undefined inside";
    EXPECT_EQ(g_log.forget_inside, 0) << "forgetting is refused while the resolver runs";
    EXPECT_EQ(g_log.reset_inside, 0) << "a session reset too";
    EXPECT_EQ(mod_texture_bank_pixels(40, &w, &h), p);
    EXPECT_EQ(g_log.calls, 1) << "a defined bank is not resolved again";
    EXPECT_EQ(psx_mod_forget_texture_bank_range(40, 1), 1) << "allowed once the resolver returned";
}

TEST_F(TextureBanks, AResolverThatDefinesNothingIsAskedAgainNextTime) {
    g_log = ResolverLog{};
    g_log.define = false;
    psx_mod_set_texture_bank_resolver(resolver);
    EXPECT_EQ(pixels_of(41), nullptr);
    EXPECT_EQ(pixels_of(41), nullptr);
    EXPECT_EQ(g_log.calls, 2);
    psx_mod_set_texture_bank_resolver(nullptr);
    EXPECT_EQ(pixels_of(41), nullptr);
    EXPECT_EQ(g_log.calls, 2) << "removed";
}

TEST_F(TextureBanks, SessionStartsAndResets) {
    const std::vector<uint16_t> a = texels(2, 2, 1);
    g_log = ResolverLog{};
    ASSERT_EQ(psx_mod_define_texture_bank(3, 2, 2, a.data()), 1);
    psx_mod_set_texture_bank_resolver(resolver);
    psx_mod_set_texture_bank_batching(1);

    EXPECT_EQ(mod_texture_banks_begin_session(0), 1);
    EXPECT_NE(pixels_of(3), nullptr) << "a begin without the flag keeps everything";
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 1);

    g_psx_render_pass_active = 1;
    EXPECT_EQ(mod_texture_banks_begin_session(1), 0) << "a mod render pass is active";
    EXPECT_EQ(mod_texture_banks_reset_session(), 0);
    EXPECT_NE(pixels_of(3), nullptr) << "nothing changed";
    g_psx_render_pass_active = 0;

    EXPECT_EQ(mod_texture_banks_begin_session(1), 1);
    EXPECT_EQ(pixels_of(3), nullptr);
    EXPECT_EQ(g_log.calls, 0) << "the resolver was removed";
    EXPECT_EQ(mod_texture_bank_batchable(1, 0, 0), 0) << "batching is disallowed again";
    EXPECT_EQ(psx_mod_define_texture_bank(3, 1, 1, a.data()), 1) << "the slot is free";
}

TEST_F(TextureBanks, BatchingTest) {
    struct Case {
        int allowed, selected, exclusive;
        uint32_t kind;
        int result;
    } cases[] = {
        {1, 1, 0, 0, 1},           {1, 1, 0, 1, 1},  {1, 1, 0, 3, 1}, {1, 1, 0, 2, 0},
        {1, 1, 0, 0xFFFFFFFFu, 0}, {1, 1, 0, 4, 0},  {1, 0, 0, 0, 0}, {1, 1, 1, 0, 0},
        {0, 1, 0, 0, 0},           {0, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        psx_mod_set_texture_bank_batching(c.allowed);
        EXPECT_EQ(mod_texture_bank_batchable(c.selected, c.exclusive, c.kind), c.result)
            << "allowed " << c.allowed << " selected " << c.selected << " exclusive " << c.exclusive << " kind "
            << c.kind;
    }
}

}  // namespace

}  // namespace mod_texture_banks_test
