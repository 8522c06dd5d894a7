// manifest.toml: guarded patches, option-driven values, sparse fields and integer conditions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/mods/package_store/manifest_fixture.h"
#include "mods/runtime/patches/patch_bytes.h"
#include "support/files.h"

namespace manifest_patches_test {

using namespace PSXZorvV4;
using namespace modtest;  // the manifests and the reader's verdicts

namespace {

// Integer option "n" of feature "f" with the given bounds and step.
std::string integer_option(int64_t min, int64_t max, int64_t step = 1, const std::string& id = "n") {
    return "[[option]]\nfeature = \"f\"\nid = \"" + id + "\"\nlabel = \"N\"\ntype = \"integer\"\nmin = " + std::to_string(min) +
           "\nmax = " + std::to_string(max) + "\nstep = " + std::to_string(step) + "\ndefault = " + std::to_string(min) + "\n";
}

std::string patch(const std::string& lines) { return "[[patch]]\nfeature = \"f\"\n" + lines + "\n"; }

std::string exe_patch(const std::string& expected, const std::string& lines, uint64_t address = 0x80010000) {
    return patch("target = \"main_exe\"\naddress = " + std::to_string(address) + "\nexpected = \"" + expected + "\"\n" + lines);
}

// A patch manifest of feature-style format `format` with option n (0..255) and `tables`.
std::string with_n(int format, const std::string& tables) { return feature_manifest(format, "", integer_option(0, 255) + tables); }

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char pair[3];
    for (const uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", b);
        out += pair;
    }
    return out;
}

// The instruction pairs assembled from lui_ori_pairs.s, eight bytes each.
std::vector<uint8_t> assembled_pairs() {
#ifdef PSXZORV_LUI_ORI_PAIRS
    return testsupport::read_bytes(PSXZORV_LUI_ORI_PAIRS);
#else
    return {};
#endif
}

std::vector<uint8_t> pair(const std::vector<uint8_t>& pairs, size_t index) {
    return std::vector<uint8_t>(pairs.begin() + static_cast<std::ptrdiff_t>(index * 8),
                                pairs.begin() + static_cast<std::ptrdiff_t>(index * 8 + 8));
}

}  // namespace

TEST(ManifestPatches, EachRuleIsRefusedWithItsMessage) {
    const std::string four = "00112233";
    const struct {
        const char* label;
        std::string manifest;
        std::string message;
    } rows[] = {
        {"unknown feature", feature_manifest(1, "", "[[patch]]\nfeature = \"z\"\n"), "patch references unknown feature"},
        {"negative address", with_n(1, patch("target = \"main_exe\"\naddress = -4\nexpected = \"00\"\nreplace = \"01\"")),
         "patch address is negative"},
        {"negative offset", with_n(1, patch("target = \"disc_user\"\noffset = -1\nexpected = \"00\"\nreplace = \"01\"")),
         "patch offset is negative"},
        {"unknown target", with_n(1, patch("target = \"ram\"")), "patch target must be main_exe, disc_raw, or disc_user"},
        {"odd hex", with_n(1, exe_patch("abc", "replace = \"abc\"")), "patch expected must be non-empty hex"},
        {"empty hex", with_n(1, exe_patch("", "replace = \"\"")), "patch expected must be non-empty hex"},
        {"bad hex", with_n(1, exe_patch("zz", "replace = \"00\"")), "patch expected must be non-empty hex"},
        {"none of three", with_n(1, exe_patch("00", "")), "patch requires exactly one of replace, replace_from, or fields"},
        {"replace and fields", with_n(4, exe_patch("00", "replace = \"01\"\nfields = []")),
         "patch requires exactly one of replace, replace_from, or fields"},
        {"replace length", with_n(1, exe_patch(four, "replace = \"0011\"")),
         "patch expected/replace must be equal-length non-empty hex"},
        {"replace bad hex", with_n(1, exe_patch("00", "replace = \"0g\"")), "patch expected/replace must be equal-length non-empty hex"},
        {"disc crosses sector", with_n(1, patch("target = \"disc_raw\"\noffset = 2350\nexpected = \"000000\"\nreplace = \"010101\"")),
         "disc patch may not cross a sector boundary"},
        {"user data crosses sector", with_n(1, patch("target = \"disc_user\"\noffset = 2047\nexpected = \"0000\"\nreplace = \"0101\"")),
         "disc patch may not cross a sector boundary"},
        {"exe past 4 GiB", with_n(1, exe_patch("0000000000", "replace = \"0101010101\"", 0xFFFFFFFC)),
         "main_exe patch exceeds 32-bit guest address space"},
        {"exe at 4 GiB", with_n(1, exe_patch("00", "replace = \"01\"", 0x100000000)),
         "main_exe patch exceeds 32-bit guest address space"},
        {"disc LBA", with_n(1, patch("target = \"disc_user\"\noffset = 8796093022208\nexpected = \"00\"\nreplace = \"01\"")),
         "disc patch LBA exceeds runtime index range"},
        {"replace_from below 2", with_n(1, exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\" }")),
         "replace_from requires format_version 2"},
        {"replace_from extra key", with_n(2, exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\", width = 1 }")),
         "replace_from has unknown field: width"},
        {"replace_from negative offset", with_n(2, exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\", offset = -1 }")),
         "replace_from offset must not be negative"},
        {"replace_from encoding", with_n(2, exe_patch("00", "replace_from = { option = \"n\", encoding = \"U8\" }")),
         "replace_from encoding is unsupported"},
        {"omit_when_default below 3",
         with_n(2, exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\", omit_when_default = true }")),
         "typed MIPS encodings and omit_when_default require format_version 3"},
        {"mips below 3", with_n(2, exe_patch("0000000000000000", "replace_from = { option = \"n\", encoding = \"mips_lui_ori_u32\" }")),
         "typed MIPS encodings and omit_when_default require format_version 3"},
        {"replace_from unknown option", with_n(2, exe_patch("00", "replace_from = { option = \"m\", encoding = \"u8\" }")),
         "replace_from must reference a same-feature integer option"},
        {"replace_from boolean",
         with_n(2, "[[option]]\nfeature = \"f\"\nid = \"b\"\nlabel = \"B\"\ntype = \"boolean\"\n" +
                       exe_patch("00", "replace_from = { option = \"b\", encoding = \"u8\" }")),
         "replace_from must reference a same-feature integer option"},
        {"replace_from past guard", with_n(2, exe_patch("0000", "replace_from = { option = \"n\", encoding = \"u16le\", offset = 1 }")),
         "replace_from value exceeds expected byte range"},
        {"replace_from offset beyond", with_n(2, exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\", offset = 2 }")),
         "replace_from value exceeds expected byte range"},
        {"u8 of 0..300", feature_manifest(2, "", integer_option(0, 300) + exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\" }")),
         "replace_from option range/addend does not fit encoding"},
        {"negative after addend", with_n(2, exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\", addend = -1 }")),
         "replace_from option range/addend does not fit encoding"},
        {"addend overflows", with_n(2, exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\", addend = 9223372036854775807 }")),
         "replace_from option range/addend does not fit encoding"},
        {"sparse below 4", with_n(3, exe_patch("00", "fields = [{ replace = \"01\" }]")), "sparse patch fields require format_version 4"},
        {"sparse empty", with_n(4, exe_patch("00", "fields = []")), "sparse patch fields must not be empty"},
        {"sparse not a list", with_n(4, exe_patch("00", "fields = 3")), "sparse patch fields must not be empty"},
        {"sparse extra key", with_n(4, exe_patch("00", "fields = [{ replace = \"01\", mask = \"ff\" }]")),
         "sparse patch field has unknown field: mask"},
        {"sparse negative offset", with_n(4, exe_patch("00", "fields = [{ offset = -1, replace = \"01\" }]")),
         "sparse patch field offset must not be negative"},
        {"sparse literal with addend", with_n(4, exe_patch("00", "fields = [{ replace = \"01\", addend = 1 }]")),
         "sparse patch field requires exactly one of literal replace or option encoding"},
        {"sparse neither", with_n(4, exe_patch("00", "fields = [{ offset = 0 }]")),
         "sparse patch field requires exactly one of literal replace or option encoding"},
        {"sparse empty literal", with_n(4, exe_patch("00", "fields = [{ replace = \"\" }]")), "sparse patch literal field must be non-empty hex"},
        {"sparse addend only", with_n(4, exe_patch("00", "fields = [{ addend = 1 }]")), "sparse dynamic field requires option and encoding"},
        {"sparse encoding", with_n(4, exe_patch("00", "fields = [{ option = \"n\", encoding = \"u24le\" }]")),
         "sparse dynamic field encoding is unsupported"},
        {"sparse unknown option", with_n(4, exe_patch("00", "fields = [{ option = \"m\", encoding = \"u8\" }]")),
         "sparse dynamic field must reference a same-feature integer option"},
        {"sparse range", with_n(4, exe_patch("00", "fields = [{ option = \"n\", encoding = \"u8\", addend = 1 }]")),
         "sparse dynamic field option range/addend does not fit encoding"},
        {"sparse past guard", with_n(4, exe_patch("0000", "fields = [{ offset = 1, replace = \"0101\" }]")),
         "sparse patch field exceeds expected guard"},
        {"sparse u16 past guard", with_n(4, exe_patch("00", "fields = [{ option = \"n\", encoding = \"u16le\" }]")),
         "sparse patch field exceeds expected guard"},
        {"sparse overlap", with_n(4, exe_patch("00000000", "fields = [{ replace = \"010101\" }, { offset = 2, replace = \"0202\" }]")),
         "sparse patch fields overlap"},
        {"when_integer below 4", with_n(3, exe_patch("00", "replace = \"01\"\nwhen_integer = { option = \"n\", op = \"eq\", value = 1 }")),
         "when_integer requires format_version 4"},
        {"when_integer extra key",
         with_n(4, exe_patch("00", "replace = \"01\"\nwhen_integer = { option = \"n\", op = \"eq\", value = 1, note = 1 }")),
         "when_integer has unknown field: note"},
        {"when_integer op", with_n(4, exe_patch("00", "replace = \"01\"\nwhen_integer = { option = \"n\", op = \"==\", value = 1 }")),
         "when_integer op must be eq, ne, lt, le, gt, or ge"},
        {"when_integer option", with_n(4, exe_patch("00", "replace = \"01\"\nwhen_integer = { option = \"m\", op = \"eq\", value = 1 }")),
         "when_integer must reference a same-feature integer option"},
        {"when_integer bounds", with_n(4, exe_patch("00", "replace = \"01\"\nwhen_integer = { option = \"n\", op = \"lt\", value = 256 }")),
         "when_integer value is outside option bounds"},
        {"when_integer not selectable",
         feature_manifest(4, "", integer_option(0, 10, 2) +
                                     exe_patch("00", "replace = \"01\"\nwhen_integer = { option = \"n\", op = \"eq\", value = 5 }")),
         "when_integer equality value is not selectable"},
        {"patch condition", with_n(4, exe_patch("00", "replace = \"01\"\nwhen = { n = \"256\" }")), "patch condition has invalid option value"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), row.message) << row.label << "\n" << row.manifest;
}

TEST(ManifestPatches, EdgesThatPass) {
    const struct {
        const char* label;
        std::string manifest;
    } rows[] = {
        {"disc_raw at 2350, 2 bytes", with_n(1, patch("target = \"disc_raw\"\noffset = 2350\nexpected = \"0000\"\nreplace = \"0101\""))},
        {"disc_user at 2046, 2 bytes", with_n(1, patch("target = \"disc_user\"\noffset = 2046\nexpected = \"0000\"\nreplace = \"0101\""))},
        {"exe at 0xFFFFFFFC, 4 bytes", with_n(1, exe_patch("00000000", "replace = \"01010101\"", 0xFFFFFFFC))},
        {"u8 of 10..265 with addend -10",
         feature_manifest(2, "", integer_option(10, 265) + exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\", addend = -10 }"))},
        {"omit_when_default false at 2", with_n(2, exe_patch("00", "replace_from = { option = \"n\", encoding = \"u8\", omit_when_default = false }"))},
        {"touching literal fields", with_n(4, exe_patch("00000000", "fields = [{ replace = \"0101\" }, { offset = 2, replace = \"0202\" }]"))},
        {"when_integer ge off step",
         feature_manifest(4, "", integer_option(0, 10, 2) + exe_patch("00", "replace = \"01\"\nwhen_integer = { option = \"n\", op = \"ge\", value = 5 }"))},
        {"order as text", with_n(1, exe_patch("00", "replace = \"01\"\norder = \"first\""))},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.manifest), "accepted") << row.label;
}

TEST(ManifestPatches, ReadsTheThreeKindsAndTheirConditions) {
    const ModPackage package = read_ok(feature_manifest(4, "",
        integer_option(0, 255) + integer_option(0, 1, 1, "a") + integer_option(0, 1, 1, "b") +
        patch("target = \"disc\"\noffset = 4704\nexpected = \"a0 0_b 0C\\t0d\"\nreplace = \"01020304\"\nwhen = { b = \"1\", a = \"0\" }") +
        exe_patch("00000000", "replace_from = { option = \"n\", encoding = \"u16le\", offset = 2, addend = 3, omit_when_default = true }\n"
                              "order = 7\nwhen_integer = { option = \"n\", op = \"ne\", value = 4 }") +
        exe_patch("00000000", "fields = [{ offset = 3, option = \"n\", encoding = \"u8\" }, { replace = \"ff\" }]")));
    ASSERT_EQ(package.patches.size(), 3u);
    const ModPatch& disc = package.patches[0];
    EXPECT_EQ(disc.target, ModPatchTarget::disc_raw);
    EXPECT_EQ(disc.address, 4704u);
    EXPECT_EQ(disc.expected, (std::vector<uint8_t>{0xA0, 0x0B, 0x0C, 0x0D}));
    EXPECT_EQ(disc.when_option, "a");
    EXPECT_EQ(disc.when_value, "0");
    EXPECT_EQ(disc.order, 0);
    const ModPatch& from = package.patches[1];
    EXPECT_EQ(from.replace_from_option, "n");
    EXPECT_EQ(from.replace_from_encoding, ModValueEncoding::u16le);
    EXPECT_EQ(from.replace_from_offset, 2u);
    EXPECT_EQ(from.replace_from_addend, 3);
    EXPECT_TRUE(from.omit_when_default);
    EXPECT_EQ(from.order, 7);
    EXPECT_TRUE(from.has_when_integer);
    EXPECT_EQ(from.when_integer_op, ModIntegerPredicateOp::ne);
    EXPECT_TRUE(from.when_option.empty());
    const ModPatch& sparse = package.patches[2];
    EXPECT_EQ(sparse.order, 2);
    ASSERT_EQ(sparse.fields.size(), 2u);
    EXPECT_EQ(sparse.fields[0].offset, 3u);
    EXPECT_EQ(sparse.fields[1].replace, (std::vector<uint8_t>{0xFF}));

    // A legacy package's patches belong to "legacy".
    const ModPackage legacy = read_ok(legacy_manifest(1, "", "[[patch]]\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\n"));
    EXPECT_EQ(legacy.patches[0].feature, "legacy");
}

TEST(PatchBytes, ParsersTakeExactWords) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(parse_hex_bytes(" \t\r\n\v\f_", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(parse_hex_bytes("0x00", bytes));
    EXPECT_FALSE(parse_hex_bytes("0 0 0", bytes));
    ModValueEncoding encoding = ModValueEncoding::u32le;
    EXPECT_FALSE(parse_value_encoding("u16", encoding));
    EXPECT_EQ(encoding, ModValueEncoding::u32le);
    EXPECT_TRUE(parse_value_encoding("mips_lui_ori_u32", encoding));
    EXPECT_EQ(encoding, ModValueEncoding::mips_lui_ori_u32);
    ModIntegerPredicateOp op = ModIntegerPredicateOp::eq;
    EXPECT_FALSE(parse_integer_predicate_op("GE", op));
    EXPECT_TRUE(parse_integer_predicate_op("ge", op));
    EXPECT_EQ(op, ModIntegerPredicateOp::ge);
}

TEST(PatchBytes, LuiOriGuardsFromAssembledInstructions) {
    const std::vector<uint8_t> pairs = assembled_pairs();
    if (pairs.empty()) GTEST_SKIP() << "no MIPS cross assembler";
    ASSERT_EQ(pairs.size(), 64u);
    const bool linked[] = {true, true, false, false, false, false, false, false};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(mips_lui_ori_pair(pair(pairs, i).data()), linked[i]) << "pair " << i;

    const std::string good = hex(pair(pairs, 0));
    const std::string mips = "replace_from = { option = \"n\", encoding = \"mips_lui_ori_u32\" }";
    const std::string wide = integer_option(0, 4294967295LL, 1, "n");
    const struct {
        const char* label;
        std::string tables;
        std::string message;
    } rows[] = {
        {"linked pair", exe_patch(good, mips), "accepted"},
        {"linked $a0 pair", exe_patch(hex(pair(pairs, 1)), mips), "accepted"},
        {"LUI of $zero", exe_patch(hex(pair(pairs, 2)), mips), "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {"ORI into another register", exe_patch(hex(pair(pairs, 3)), mips),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {"ORI from another register", exe_patch(hex(pair(pairs, 4)), mips),
         "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {"ADDIU", exe_patch(hex(pair(pairs, 5)), mips), "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {"swapped", exe_patch(hex(pair(pairs, 6)), mips), "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
        {"unaligned", exe_patch(good, mips, 0x80010002),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
        {"on the disc", patch("target = \"disc_raw\"\noffset = 0\nexpected = \"" + good + "\"\n" + mips),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
        {"twelve bytes", exe_patch(good + "00000000", mips),
         "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an addend"},
        {"sparse at 4 of 12", exe_patch("00000000" + good, "fields = [{ offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\" }]"),
         "accepted"},
        {"sparse plus register byte",
         exe_patch("00000000" + good,
                   "fields = [{ offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\" }, { offset = 6, replace = \"09\" }]"),
         "accepted"},
        {"sparse plus immediate byte",
         exe_patch("00000000" + good,
                   "fields = [{ offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\" }, { offset = 4, replace = \"09\" }]"),
         "sparse patch fields overlap"},
        {"sparse unaligned", exe_patch("00000000" + good, "fields = [{ offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\" }]",
                                       0x80010002),
         "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
        {"sparse short guard", exe_patch("00000000" + good.substr(0, 8), "fields = [{ offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\" }]"),
         "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
        {"sparse not linked", exe_patch("00000000" + hex(pair(pairs, 3)), "fields = [{ offset = 4, option = \"n\", encoding = \"mips_lui_ori_u32\" }]"),
         "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(refusal(feature_manifest(4, "", wide + row.tables)), row.message) << row.label << "\n" << row.tables;
    }
}

}  // namespace manifest_patches_test
