// game.toml instruction-checked widescreen sites: signed x bounds and the masked-reject, packed-x,
// keep, scale and angle cull records.
#include <gtest/gtest.h>

#include "tests/config/widescreen_fixture.h"

namespace widescreen_sites_test {

namespace {

using namespace wstest;

constexpr std::uint32_t kA = 0x80030000;  // a KSEG0 site
constexpr std::uint32_t LUI = 15, ADDI = 8, ADDIU = 9, ORI = 13, SLTI = 10, SLTIU = 11, BEQ = 4, BNE = 5, REGIMM = 1;
constexpr std::uint32_t SLT = 0x2A, SLTU = 0x2B, ADDU = 0x21;

std::string site(const char* array, std::uint32_t address, std::uint32_t expected, const std::string& extra = "") {
    return fmt::format("[[{}]]\naddress = {}\nexpected = {}\n{}\n", array, hex(address), hex(expected), extra);
}

struct Case {
    std::string text;
    std::string error;  // empty: accepted
};

void run(const Case* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(read_widescreen(cases[i].text).error, cases[i].error) << cases[i].text;
}

TEST(WidescreenSignedXBound, Forms) {
    const char* k = "widescreen.signed_x_bound";
    const Case cases[] = {
        // LUI: neither registers nor immediate are checked.
        {site(k, kA, i_type(LUI, 0, 0, 0)), ""},
        {site(k, kA, i_type(ADDIU, 0, 2, 0xFEC0)), ""},
        {site(k, kA, i_type(ORI, 0, 3, 320)), ""},
        {site(k, kA, i_type(ADDI, 0, 2, 320)), at_path("[[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI")},
        {site(k, kA, i_type(ADDIU, 4, 2, 320)), at_path("[[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero")},
        {site(k, kA, i_type(ORI, 0, 0, 320)), at_path("[[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero")},
        {site(k, kA, i_type(ORI, 0, 2, 0)),
         at_path("[[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge")},
        // KSEG0 and KUSEG forms of one word are one site; the message prints it as written.
        {site(k, kA, 0x3C000000) + site(k, 0x00030000, 0x3C000000),
         at_path("duplicate [[widescreen.signed_x_bound]] address 0x00030000")},
        // Misaligned addresses are not refused here, and the full 29 bits are compared.
        {site(k, kA, 0x3C000000) + site(k, kA + 1, 0x3C000000), ""},
    };
    run(cases, std::size(cases));
}

TEST(WidescreenSignedXBound, RecordsKeptAsWritten) {
    const Read r = read_widescreen(site("widescreen.signed_x_bound", 0xA0030000, i_type(ADDIU, 0, 2, 0xFEC0)) +
                                   site("widescreen.signed_x_bound", 0x00030004, 0x3C020001));
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.config.signed_x_bound_sites.size(), 2u);
    EXPECT_EQ(r.config.signed_x_bound_sites[0].address, 0xA0030000u);
    EXPECT_EQ(r.config.signed_x_bound_sites[0].expected, i_type(ADDIU, 0, 2, 0xFEC0));
    EXPECT_EQ(r.config.signed_x_bound_sites[1].address, 0x00030004u);
}

TEST(WidescreenMaskedReject, Forms) {
    const char* k = "widescreen.cull.masked_reject";
    const std::string m = "reject_mask = \"0x8000\"";
    const char* bad = "masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask";
    const Case cases[] = {
        {site(k, kA, i_type(BNE, 4, 0, 8), m), ""},
        {site(k, kA, i_type(REGIMM, 4, 0, 8), m), ""},  // BLTZ
        {site(k, kA, i_type(BEQ, 4, 0, 8), m), bad},
        {site(k, kA, i_type(BNE, 4, 5, 8), m), bad},
        {site(k, kA, i_type(REGIMM, 4, 1, 8), m), bad},  // BGEZ
        {site(k, kA, i_type(BNE, 0, 0, 8), m), bad},
        {site(k, kA + 2, i_type(BNE, 4, 0, 8), m), bad},
        {site(k, kA, i_type(BNE, 4, 0, 8), "reject_mask = \"0\""), bad},
        // Masked with the two low bits cleared: the same word in KUSEG form is a repeat.
        {site(k, kA, i_type(BNE, 4, 0, 8), m) + site(k, 0x00030000, i_type(BNE, 5, 0, 8), m), "duplicate masked_reject address"},
        {site(k, kA, i_type(BNE, 4, 0, 8)), at_path("widescreen.cull.masked_reject.reject_mask is required")},
    };
    run(cases, std::size(cases));
    const Read r = read_widescreen(site(k, kA, i_type(REGIMM, 4, 0, 8), m));
    ASSERT_EQ(r.config.masked_reject_sites.size(), 1u);
    EXPECT_EQ(r.config.masked_reject_sites[0].reject_mask, 0x8000u);
    const std::string error = read_widescreen(site(k, kA, i_type(BNE, 4, 0, 8), "reject_mask = \"z\"")).error;
    EXPECT_EQ(error.rfind("config field 'widescreen.cull.masked_reject.reject_mask'", 0), 0u) << error;
}

TEST(WidescreenPackedX, Forms) {
    const char* k = "widescreen.cull.packed_x";
    const char* bad = "packed_x needs aligned SLTU rd,rs,rt with nonzero registers";
    const Case cases[] = {
        {site(k, kA, r_type(4, 5, 6, SLTU)), ""},
        {site(k, kA, r_type(4, 5, 0, SLTU)), bad},
        {site(k, kA, r_type(0, 5, 6, SLTU)), bad},
        {site(k, kA, r_type(4, 0, 6, SLTU)), bad},
        {site(k, kA, r_type(4, 5, 6, SLT)), bad},
        {site(k, kA, r_type(4, 5, 6, SLTU, 1)), bad},
        {site(k, kA + 1, r_type(4, 5, 6, SLTU)), bad},
        {site(k, kA, r_type(4, 5, 6, SLTU)) + site(k, 0xA0030000, r_type(4, 5, 6, SLTU)), "duplicate packed_x address"},
    };
    run(cases, std::size(cases));
}

// A 257th masked_reject or packed_x record is refused; 256 are kept.
TEST(WidescreenBranchSites, LimitOf256) {
    struct Kind {
        const char* array;
        std::uint32_t word;
        const char* extra;
        const char* error;
    };
    const Kind kinds[] = {
        {"widescreen.cull.masked_reject", i_type(BNE, 4, 0, 8), "reject_mask = \"1\"", "masked_reject supports at most 256 sites"},
        {"widescreen.cull.packed_x", r_type(4, 5, 6, SLTU), "", "packed_x supports at most 256 sites"},
    };
    for (const Kind& kind : kinds) {
        std::string text;
        for (std::uint32_t i = 0; i < 256; ++i) text += site(kind.array, kA + i * 4, kind.word, kind.extra);
        const Read full = read_widescreen(text);
        EXPECT_EQ(full.error, "") << kind.array;
        EXPECT_EQ(full.config.masked_reject_sites.size() + full.config.packed_x_sites.size(), 256u);
        EXPECT_EQ(read_widescreen(text + site(kind.array, kA + 256 * 4, kind.word, kind.extra)).error, kind.error);
    }
}

TEST(WidescreenCullKeep, Forms) {
    const char* k = "widescreen.cull.keep";
    const std::string form = at_path("[[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU");
    const Case cases[] = {
        {site(k, kA, i_type(SLTI, 4, 2, 100), "result = 1"), ""},
        {site(k, kA, i_type(SLTIU, 4, 2, 100), "result = 0"), ""},
        {site(k, kA, r_type(4, 5, 2, SLT), "result = 0"), ""},
        // shamt is not part of the test, and keep sites need not be aligned.
        {site(k, kA + 2, r_type(4, 5, 2, SLTU, 7), "result = 1"), ""},
        {site(k, kA, i_type(ADDIU, 4, 2, 100), "result = 1"), form},
        {site(k, kA, r_type(4, 5, 2, ADDU), "result = 1"), form},
        // The form is checked before the result.
        {site(k, kA, i_type(ADDIU, 4, 2, 100), "result = 2"), form},
        {site(k, kA, i_type(SLTI, 4, 2, 100), "result = 2"), at_path("[[widescreen.cull.keep]] result must be 0 or 1")},
        {site(k, kA, i_type(SLTI, 4, 2, 100), "result = -1"), at_path("[[widescreen.cull.keep]] result must be 0 or 1")},
        {site(k, kA, i_type(SLTI, 4, 2, 100), "result = 4294967297"), at_path("[[widescreen.cull.keep]] result must be 0 or 1")},
        {site(k, kA, i_type(SLTI, 4, 2, 100)), at_path("widescreen.cull.keep.result is required")},
        {site(k, kA, i_type(SLTI, 4, 2, 100), "result = true"),
         at_path("widescreen.cull.keep.result must be an integer, got a boolean")},
        {site(k, kA, i_type(SLTI, 4, 2, 100), "result = 1") + site(k, 0x00030000, r_type(4, 5, 2, SLT), "result = 0"),
         at_path("duplicate [[widescreen.cull.keep]] address 0x00030000")},
        {"[[widescreen.cull.keep]]\nexpected = \"28000000\"\nresult = 1\n", at_path("widescreen.cull.keep.address is required")},
    };
    run(cases, std::size(cases));
    const Read r = read_widescreen(site(k, kA, i_type(SLTI, 4, 2, 100), "result = 1"));
    ASSERT_EQ(r.config.cull_keep_sites.size(), 1u);
    EXPECT_EQ(r.config.cull_keep_sites[0].result, 1);
}

TEST(WidescreenCullScale, Forms) {
    const char* k = "widescreen.cull.scale";
    const std::string ok = "operand = \"rs\"\nhalf_extent = 160";
    const Case cases[] = {
        {site(k, kA, r_type(4, 5, 2, SLT), ok), ""},
        {site(k, kA + 1, r_type(4, 5, 2, SLTU), "operand = \"rt\"\nhalf_extent = 1"), ""},
        {site(k, kA, r_type(4, 5, 2, SLT), "operand = \"rs\"\nhalf_extent = 1024"), ""},
        {site(k, kA, r_type(4, 5, 2, SLT), "operand = \"RS\"\nhalf_extent = 160"),
         at_path("[[widescreen.cull.scale]] operand must be rs or rt")},
        {site(k, kA, r_type(4, 5, 2, SLT), "operand = \"rs\"\nhalf_extent = 0"),
         at_path("[[widescreen.cull.scale]] half_extent must be 1..1024")},
        {site(k, kA, r_type(4, 5, 2, SLT), "operand = \"rs\"\nhalf_extent = 1025"),
         at_path("[[widescreen.cull.scale]] half_extent must be 1..1024")},
        // operand and half_extent are checked as they are read, before the form.
        {site(k, kA, i_type(SLTI, 4, 2, 1), "operand = \"rd\"\nhalf_extent = 0"),
         at_path("[[widescreen.cull.scale]] operand must be rs or rt")},
        {site(k, kA, i_type(SLTI, 4, 2, 1), "operand = \"rt\"\nhalf_extent = 0"),
         at_path("[[widescreen.cull.scale]] half_extent must be 1..1024")},
        {site(k, kA, i_type(SLTI, 4, 2, 1), ok), at_path("[[widescreen.cull.scale]] expected must be SLT/SLTU")},
        {site(k, kA, r_type(4, 5, 2, SLT), "half_extent = 5"), at_path("widescreen.cull.scale.operand is required")},
        {site(k, kA, r_type(4, 5, 2, SLT), ok) + site(k, 0x00030000, r_type(4, 5, 2, SLT), ok),
         at_path("duplicate [[widescreen.cull.scale]] address 0x00030000")},
    };
    run(cases, std::size(cases));
    const Read r = read_widescreen(site(k, kA, r_type(4, 5, 2, SLT), "operand = \"rt\"\nhalf_extent = 77"));
    ASSERT_EQ(r.config.cull_scale_sites.size(), 1u);
    EXPECT_EQ(r.config.cull_scale_sites[0].operand, 1u);
    EXPECT_EQ(r.config.cull_scale_sites[0].half_extent, 77);
}

TEST(WidescreenCullAngle, Forms) {
    const char* k = "widescreen.cull.angle";
    const std::string form =
        at_path("[[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]");
    const Case cases[] = {
        {site(k, kA, i_type(ADDIU, 0, 2, 0x3FF)), ""},
        {site(k, kA, i_type(ADDI, 0, 0, 1)), ""},  // rt is not checked
        {site(k, kA, i_type(ADDIU, 0, 2, 0x400)), form},
        {site(k, kA, i_type(ADDIU, 0, 2, 0)), form},
        {site(k, kA, i_type(ADDIU, 0, 2, 0xFFFF)), form},
        {site(k, kA, i_type(ADDIU, 4, 2, 100)), form},
        {site(k, kA, i_type(ORI, 0, 2, 100)), form},
        {site(k, kA + 2, i_type(ADDIU, 0, 2, 100)), at_path("cull-angle address 0x80030002 is not instruction-aligned")},
        {site(k, kA, i_type(ADDIU, 0, 2, 100)) + site(k, 0x00030000, i_type(ADDIU, 0, 3, 100)),
         at_path("duplicate cull-angle address 0x00030000")},
    };
    run(cases, std::size(cases));
}

// Each kind keeps its own set of used addresses.
TEST(WidescreenSites, DuplicateSetsArePerKind) {
    const Read r = read_widescreen(site("widescreen.cull.keep", kA, r_type(4, 5, 2, SLT), "result = 1") +
                                   site("widescreen.cull.scale", kA, r_type(4, 5, 2, SLT), "operand = \"rs\"\nhalf_extent = 8") +
                                   site("widescreen.cull.angle", kA, i_type(ADDIU, 0, 2, 8)) +
                                   site("widescreen.signed_x_bound", kA, 0x3C000000));
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.config.cull_keep_sites.size(), 1u);
    EXPECT_EQ(r.config.cull_scale_sites.size(), 1u);
    EXPECT_EQ(r.config.angle_sites.size(), 1u);
    EXPECT_EQ(r.config.signed_x_bound_sites.size(), 1u);
}

TEST(WidescreenSites, KindsReadInOrder) {
    // masked_reject, packed_x, keep, then (after sxy) scale and angle.
    const Case cases[] = {
        {site("widescreen.cull.angle", kA, 0) + site("widescreen.cull.keep", kA, 0, "result = 0"),
         at_path("[[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU")},
        {site("widescreen.cull.keep", kA, 0, "result = 0") + site("widescreen.cull.packed_x", kA, 0),
         "packed_x needs aligned SLTU rd,rs,rt with nonzero registers"},
        {site("widescreen.cull.packed_x", kA, 0) + site("widescreen.cull.masked_reject", kA, 0, "reject_mask = \"1\""),
         "masked_reject needs aligned BNE reg,zero or BLTZ reg and nonzero reject_mask"},
        {site("widescreen.cull.angle", kA, 0) + site("widescreen.cull.scale", kA, 0, "operand = \"rs\"\nhalf_extent = 1"),
         at_path("[[widescreen.cull.scale]] expected must be SLT/SLTU")},
        {"[widescreen.cull]\nkeep = {address = \"0\"}\n", at_path("widescreen.cull.keep must be an array of tables, got a table")},
        {"[widescreen.cull]\nangle = [\"0\"]\n", at_path("widescreen.cull.angle must be an array of tables, got a string")},
    };
    run(cases, std::size(cases));
}

TEST(WidescreenSites, UnreadableHexNamesTheKindsLabel) {
    const char* arrays[] = {"widescreen.signed_x_bound", "widescreen.cull.masked_reject", "widescreen.cull.packed_x",
                            "widescreen.cull.keep", "widescreen.cull.scale", "widescreen.cull.angle"};
    for (const char* array : arrays) {
        for (const char* key : {"address", "expected"}) {
            const std::string text =
                fmt::format("[[{}]]\naddress = \"{}\"\nexpected = \"{}\"\n", array, key[0] == 'a' ? "zz" : "0", key[0] == 'e' ? "zz" : "0");
            const std::string error = read_widescreen(text).error;
            EXPECT_EQ(error.rfind(fmt::format("config field '{}.{}': expected hex string, got 'zz' (", array, key), 0), 0u)
                << error;
        }
    }
}

}  // namespace

}  // namespace widescreen_sites_test
