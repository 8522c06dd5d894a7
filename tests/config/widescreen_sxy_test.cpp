// game.toml [[widescreen.cull.sxy]]: AND chains over vertex SXY words.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/config/widescreen_fixture.h"

namespace widescreen_sxy_test {

namespace {

using namespace wstest;
using U32s = std::vector<std::uint32_t>;

constexpr std::uint32_t AND = 0x24, OR = 0x25, BEQ = 4, BNE = 5, BGTZ = 7;
constexpr std::uint32_t F = 8, M = 12;  // fold and mask registers of the fixture
constexpr std::uint32_t kA = 0x80020000;

// A valid tri site: and F,9,M; and F,10,F; and F,F,11; bne F,$zero within four instructions.
struct Sxy {
    std::string kind = "\"tri\"";
    std::string regs = "[9, 10, 11]";
    U32s addresses = {kA, kA + 4, kA + 8};
    U32s words = {r_type(9, M, F, AND), r_type(10, F, F, AND), r_type(F, 11, F, AND)};
    std::uint32_t consumer_address = kA + 24;
    std::uint32_t consumer = i_type(BNE, F, 0, 0x10);

    std::string toml() const {
        auto list = [](const U32s& v) {
            std::string s;
            for (std::uint32_t w : v) s += (s.empty() ? "" : ", ") + hex(w);
            return "[" + s + "]";
        };
        return fmt::format(
            "[[widescreen.cull.sxy]]\nkind = {}\nvertex_regs = {}\nfold_addresses = {}\nfold_expected = {}\n"
            "consumer_address = {}\nconsumer_expected = {}\n",
            kind, regs, list(addresses), list(words), hex(consumer_address), hex(consumer));
    }
};

Sxy quad() {
    Sxy s;
    s.kind = "\"quad\"";
    s.regs = "[9, 10, 11, 13]";
    s.addresses.push_back(kA + 12);
    s.words.push_back(r_type(13, F, F, AND));
    s.consumer_address = kA + 28;
    return s;
}

std::string sxy_error(const std::string& text) { return at_path("[[widescreen.cull.sxy]] " + text); }

TEST(WidescreenSxy, ValidTriAndQuad) {
    const Read r = read_widescreen(Sxy().toml() + [] {
        Sxy q = quad();
        for (std::uint32_t& a : q.addresses) a += 0x100;
        q.consumer_address += 0x100;
        return q.toml();
    }());
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.config.sxy_cull_sites.size(), 2u);
    const PSXZorvV4::WidescreenSxyCullSite& tri = r.config.sxy_cull_sites[0];
    EXPECT_EQ(tri.kind, 3u);
    EXPECT_EQ(tri.vertex_regs, (U32s{9, 10, 11}));
    EXPECT_EQ(tri.fold_addresses, (U32s{kA, kA + 4, kA + 8}));
    EXPECT_EQ(tri.fold_expected, Sxy().words);
    EXPECT_EQ(tri.consumer_address, kA + 24);
    EXPECT_EQ(tri.consumer_expected, i_type(BNE, F, 0, 0x10));
    EXPECT_EQ(r.config.sxy_cull_sites[1].kind, 4u);
    EXPECT_EQ(r.config.sxy_cull_sites[1].fold_addresses.size(), 4u);
}

TEST(WidescreenSxy, Shapes) {
    struct Case {
        const char* what;
        std::function<void(Sxy&)> change;
        std::string error;  // empty: accepted
    };
    const std::string not_and = "fold_expected 0x{:08X} must be `and r, ...` with the same destination as the first AND";
    const Case cases[] = {
        {"kind written otherwise", [](Sxy& s) { s.kind = "\"Tri\""; }, sxy_error("kind must be \"tri\" or \"quad\"")},
        {"register 0", [](Sxy& s) { s.regs = "[0, 10, 11]"; }, sxy_error("vertex_regs: 0 is not a GPR 1..31")},
        // The register range is checked as it is read, before the count.
        {"register 32 among four", [](Sxy& s) { s.regs = "[9, 10, 32, 11]"; }, sxy_error("vertex_regs: 32 is not a GPR 1..31")},
        {"tri with four registers", [](Sxy& s) { s.regs = "[9, 10, 11, 13]"; },
         sxy_error("tri needs exactly 3 vertex_regs, fold_addresses and fold_expected")},
        {"quad with three addresses", [](Sxy& s) {
             s = quad();
             s.addresses.pop_back();
         },
         sxy_error("quad needs exactly 4 vertex_regs, fold_addresses and fold_expected")},
        {"repeated register", [](Sxy& s) { s.regs = "[9, 10, 9]"; }, sxy_error("vertex_regs must be distinct")},
        {"consumer four instructions on", [](Sxy& s) { s.consumer_address = kA + 24; }, ""},
        {"consumer five instructions on", [](Sxy& s) { s.consumer_address = kA + 28; },
         sxy_error("consumer_address must be within 4 instructions of the last AND")},
        {"consumer in KSEG1", [](Sxy& s) { s.consumer_address = 0xA0020018; },
         sxy_error("0xA0020018 must be word-aligned and in the segment of the first AND")},
        {"misaligned AND", [](Sxy& s) { s.addresses[1] = kA + 6; },
         sxy_error("0x80020006 must be word-aligned and in the segment of the first AND")},
        {"repeated address", [](Sxy& s) { s.addresses[1] = kA; }, sxy_error("0x80020000 must follow 0x80020000")},
        {"descending address", [](Sxy& s) { s.addresses = {kA + 8, kA + 4, kA + 12}; },
         sxy_error("0x80020004 must follow 0x80020008")},
        {"span of sixteen instructions", [](Sxy& s) {
             s.addresses = {kA, kA + 4, kA + 60};
             s.consumer_address = kA + 64;
         },
         ""},
        {"span beyond sixteen instructions", [](Sxy& s) {
             s.addresses = {kA, kA + 4, kA + 64};
             s.consumer_address = kA + 68;
         },
         sxy_error("the AND fold spans more than 16 instructions")},
        {"fold into $zero", [](Sxy& s) { s.words[0] = r_type(9, M, 0, AND); }, sxy_error("the AND fold must not write $zero")},
        {"first word an OR", [](Sxy& s) { s.words[0] = r_type(9, M, F, OR); },
         sxy_error(fmt::format(fmt::runtime(not_and), r_type(9, M, F, OR)))},
        {"first word with a shamt", [](Sxy& s) { s.words[0] = r_type(9, M, F, AND, 1); },
         sxy_error(fmt::format(fmt::runtime(not_and), r_type(9, M, F, AND, 1)))},
        {"vertex register is the fold register", [](Sxy& s) {
             s.regs = "[8, 10, 11]";
             s.words[0] = r_type(8, M, F, AND);
         },
         sxy_error("vertex register 8 is the fold register")},
        {"first AND reads another register", [](Sxy& s) { s.words[0] = r_type(14, M, F, AND); },
         sxy_error(fmt::format("fold_expected 0x{:08X} does not read vertex register 9", r_type(14, M, F, AND)))},
        {"vertex in rt, mask in rs", [](Sxy& s) { s.words[0] = r_type(M, 9, F, AND); }, ""},
        {"mask is a vertex register", [](Sxy& s) { s.words[0] = r_type(9, 11, F, AND); },
         sxy_error(fmt::format("first AND 0x{:08X} must combine vertex register 9 with a separate mask register",
                               r_type(9, 11, F, AND)))},
        {"mask is $zero", [](Sxy& s) { s.words[0] = r_type(9, 0, F, AND); },
         sxy_error(fmt::format("first AND 0x{:08X} must combine vertex register 9 with a separate mask register",
                               r_type(9, 0, F, AND)))},
        {"mask is the fold register", [](Sxy& s) { s.words[0] = r_type(9, F, F, AND); },
         sxy_error(fmt::format("first AND 0x{:08X} must combine vertex register 9 with a separate mask register",
                               r_type(9, F, F, AND)))},
        {"second AND to another register", [](Sxy& s) { s.words[1] = r_type(10, F, 14, AND); },
         sxy_error(fmt::format(fmt::runtime(not_and), r_type(10, F, 14, AND)))},
        {"second AND not with the fold", [](Sxy& s) { s.words[1] = r_type(10, M, F, AND); },
         sxy_error(fmt::format("fold_expected 0x{:08X} must combine vertex register 10 with the fold register 8",
                               r_type(10, M, F, AND)))},
        {"third AND misses its vertex", [](Sxy& s) { s.words[2] = r_type(F, 10, F, AND); },
         sxy_error(fmt::format("fold_expected 0x{:08X} does not read vertex register 11", r_type(F, 10, F, AND)))},
        {"consumer BEQ with the fold in rt", [](Sxy& s) { s.consumer = i_type(BEQ, 0, F, 4); }, ""},
        {"consumer BGTZ", [](Sxy& s) { s.consumer = i_type(BGTZ, F, 0, 4); },
         sxy_error(fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register 8 against $zero",
                               i_type(BGTZ, F, 0, 4)))},
        {"consumer against another register", [](Sxy& s) { s.consumer = i_type(BNE, F, 9, 4); },
         sxy_error(fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register 8 against $zero",
                               i_type(BNE, F, 9, 4)))},
        {"consumer tests another register", [](Sxy& s) { s.consumer = i_type(BNE, 9, 0, 4); },
         sxy_error(fmt::format("consumer_expected 0x{:08X} must be beq/bne of the fold register 8 against $zero",
                               i_type(BNE, 9, 0, 4)))},
        // Address checks come before the instruction words.
        {"bad span and bad words", [](Sxy& s) {
             s.addresses = {kA, kA + 4, kA + 64};
             s.consumer_address = kA + 68;
             s.words[0] = 0;
         },
         sxy_error("the AND fold spans more than 16 instructions")},
    };
    for (const Case& c : cases) {
        Sxy s;
        c.change(s);
        EXPECT_EQ(read_widescreen(s.toml()).error, c.error) << c.what;
    }
}

TEST(WidescreenSxy, MissingKeysAndUnreadableHex) {
    Sxy s;
    std::string text = s.toml();
    text.erase(text.find("consumer_expected"));
    EXPECT_EQ(read_widescreen(text).error, at_path("widescreen.cull.sxy.consumer_expected is required"));
    s.regs = "[9, \"10\", 11]";
    EXPECT_EQ(read_widescreen(s.toml()).error, at_path("widescreen.cull.sxy.vertex_regs must be an array of integers, got a string"));

    const char* keys[] = {"fold_addresses", "fold_expected"};
    for (const char* key : keys) {
        std::string bad = Sxy().toml();
        const size_t at = bad.find(std::string(key) + " = [") + std::string(key).size() + 4;
        bad.insert(at, "\"0xq\", ");
        const std::string error = read_widescreen(bad).error;
        // Not wrapped in the sxy prefix.
        EXPECT_EQ(error.rfind(fmt::format("config field 'widescreen.cull.sxy.{}': expected hex string, got '0xq' (", key), 0), 0u)
            << error;
    }
}

TEST(WidescreenSxy, SitesShareOneAddressSet) {
    Sxy second;
    second.addresses = {0x00020040, 0x00020044, 0x00020048};
    second.consumer_address = 0x00020050;
    EXPECT_EQ(read_widescreen(Sxy().toml() + second.toml()).error, "");
    // Its last AND in KUSEG form is the first site's consumer word.
    second.addresses = {0x00020010, 0x00020014, 0x00020018};
    second.consumer_address = 0x0002001C;
    EXPECT_EQ(read_widescreen(Sxy().toml() + second.toml()).error,
              sxy_error("address 0x00020018 is already used by another sxy site"));
}

TEST(WidescreenSxy, LimitOf64Sites) {
    std::string text;
    for (std::uint32_t i = 0; i < 64; ++i) {
        Sxy s;
        for (std::uint32_t& a : s.addresses) a += i * 0x40;
        s.consumer_address += i * 0x40;
        text += s.toml();
    }
    const Read full = read_widescreen(text);
    EXPECT_EQ(full.error, "");
    EXPECT_EQ(full.config.sxy_cull_sites.size(), 64u);
    Sxy extra;
    for (std::uint32_t& a : extra.addresses) a += 64 * 0x40;
    extra.consumer_address += 64 * 0x40;
    EXPECT_EQ(read_widescreen(text + extra.toml()).error, sxy_error("supports at most 64 sites"));
}

TEST(WidescreenSxy, ParseOneSiteFillsTheAddressSet) {
    const toml::value root = parse_toml(Sxy().toml());
    const toml::value& table = root.at("widescreen").at("cull").at("sxy").as_array().at(0);
    std::unordered_set<std::uint32_t> used = {0x00030000};
    const PSXZorvV4::WidescreenSxyCullSite site = PSXZorvV4::parse_sxy_cull_site(table, kConfigPath, used);
    EXPECT_EQ(site.kind, 3u);
    EXPECT_EQ(used, (std::unordered_set<std::uint32_t>{0x00030000, 0x00020000, 0x00020004, 0x00020008, 0x00020018}));
    try {
        PSXZorvV4::parse_sxy_cull_site(table, kConfigPath, used);
        FAIL() << "the repeated site was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), sxy_error("address 0x80020000 is already used by another sxy site"));
    }
}

}  // namespace

}  // namespace widescreen_sxy_test
