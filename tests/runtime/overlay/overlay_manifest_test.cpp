// Overlay manifests: the ".ranges" grammar and validity rules, the structural test, the delay-slot
// rule over guest RAM, the live CRC and the identity of loaded pairs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/crc32.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/overlay_manifest.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace overlay_manifest_test {

namespace {

struct Parsed {
    OverlayManifestEntry* entries = nullptr;
    int count = -1;
    uint64_t pair = 1;
    int has_pair = -1;
    int provenance = -9;
    uint32_t segment = 1;
    ~Parsed() { delete[] entries; }
};

void parse(const std::string& text, Parsed& p) {
    p.entries = parse_manifest_bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &p.count, &p.pair,
                                     &p.has_pair, &p.provenance, &p.segment);
}

const std::string kEntry = "F 80010000 DEADBEEF\nR 80010000 100\n";

void put_word(uint32_t phys, uint32_t word) { std::memcpy(g_psx_ram + phys, &word, 4); }

}  // namespace

TEST(OverlayManifest, ValidityTable) {
    const std::string long_comment = "#" + std::string(128, 'x') + "\n";  // 129 characters
    const struct {
        const char* label;
        std::string text;
        bool ok;
    } cases[] = {
        {"one entry", kEntry, true},
        {"CRLF lines and leading blanks", "F 80010000 DEADBEEF\r\n \tR 80010000 100\r\n", true},
        {"comments, other letters and empty lines", "# c\n\nX 1 2\nFoo\n" + kEntry, true},
        {"128-character comment", "#" + std::string(127, 'x') + "\n" + kEntry, true},
        {"129-character comment", long_comment + kEntry, false},
        {"non-ASCII comment", "# \xE2\x80\x94\n" + kEntry, false},
        {"embedded NUL", std::string("# a\0b\n", 6) + kEntry, false},
        {"empty", "", false},
        {"only comments", "# nothing\n", false},
        {"entry without range", "F 80010000 1\n", false},
        {"range with length 0", "F 80010000 1\nR 80010000 0\n", false},
        {"range written physical, last entry", "F 80010000 1\nR 00010000 100\n", false},
        {"range written physical, not last", "F 80010000 1\nR 00010000 100\n" + kEntry.substr(0, 0) +
                                                  "F 80020000 2\nR 80020000 10\n", true},
        {"entry outside its ranges", "F 80010000 1\nR 80020000 100\n", false},
        {"range ending at 8 MiB", "F 807FFF00 1\nR 807FFF00 100\n", true},
        {"range past 8 MiB", "F 807FFF00 1\nR 807FFF00 104\n", false},
        {"duplicate entry", kEntry + kEntry, false},
        {"nine digits", "F 080010000 1\nR 80010000 100\n", false},
        {"non-hex digit", "F 8001000G 1\nR 80010000 100\n", false},
        {"trailing garbage", "F 80010000 1 x\nR 80010000 100\n", false},
        {"trailing blanks", "F 80010000 1  \t\nR 80010000 100\n", true},
        {"17th range", [] {
             std::string t = "F 80010000 1\n";
             for (int i = 0; i < 17; ++i) t += "R " + std::to_string(80010000 + i * 10) + " 4\n";
             return t;
         }(), false},
        {"R before any F is ignored", "R 80010000 100\n" + kEntry, true},
        {"S 80000000", "S 80000000\n" + kEntry, true},
        {"S after F", kEntry + "S 80000000\n", false},
        {"two S lines", "S 80000000\nS 80000000\n" + kEntry, false},
        {"S of KSEG2", "S C0000000\n" + kEntry, false},
        {"S A0000000 with a KSEG0 entry", "S A0000000\n" + kEntry, false},
        {"S A0000000 with a KSEG1 entry", "S A0000000\nF A0010000 1\nR 80010000 100\n", true},
        {"two P lines", "P 1\nP 2\n" + kEntry, false},
        {"P of 17 digits", "P 12345678901234567\n" + kEntry, false},
    };
    for (const auto& c : cases) {
        Parsed p;
        parse(c.text, p);
        EXPECT_EQ(p.entries != nullptr, c.ok) << c.label;
        if (!c.ok) { EXPECT_EQ(p.count, 0) << c.label; }
    }
}

TEST(OverlayManifest, EntryFieldsHeadersAndPairId) {
    Parsed p;
    parse("# psxzorv overlay provenance hosted-v1\r\nS 80000000\nP fedcba9876543210\nF 80010000 DEADBEEF\n"
          "R 80010000 100\nR 80020000 8\n",
          p);
    ASSERT_NE(p.entries, nullptr);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.provenance, 1);
    EXPECT_EQ(p.has_pair, 1);
    EXPECT_EQ(p.pair, 0xFEDCBA9876543210ull);
    EXPECT_EQ(p.segment, 0x80000000u);
    EXPECT_EQ(p.entries[0].entry, 0x80010000u);
    EXPECT_EQ(p.entries[0].expected_crc, 0xDEADBEEFu);
    EXPECT_EQ(p.entries[0].range_count, 2);
    EXPECT_EQ(p.entries[0].range_len[0], 0x100u);
    EXPECT_EQ(p.entries[0].range_start[1], 0x80020000u);

    const struct {
        const char* header;
        int provenance;
    } headers[] = {{"", 0},
                   {"# psxzorv overlay provenance orphan-v1\n", 2},
                   {"# psxzorv overlay provenance other\n", -1},
                   {"# psxzorv overlay provenance hosted-v1\n# psxzorv overlay provenance hosted-v1\n", -1}};
    for (const auto& h : headers) {
        Parsed q;
        parse(std::string(h.header) + kEntry, q);
        ASSERT_NE(q.entries, nullptr) << h.header;
        EXPECT_EQ(q.provenance, h.provenance) << h.header;
    }

    // A pair id read before the manifest turns out invalid is still reported.
    Parsed bad;
    parse("P 42\nF 80010000 1\n", bad);
    EXPECT_EQ(bad.entries, nullptr);
    EXPECT_EQ(bad.has_pair, 1);
    EXPECT_EQ(bad.pair, 0x42u);
}

TEST(OverlayManifest, FileReader) {
    testsupport::ScratchDir dir{"overlay_manifest"};
    ASSERT_TRUE(testsupport::write_text(dir.path() / "a.ranges", kEntry));
    int count = 0;
    int has = 0;
    int prov = 0;
    uint64_t pair = 0;
    uint32_t seg = 0;
    OverlayManifestEntry* e = parse_manifest(dir.file("a.ranges").c_str(), &count, &pair, &has, &prov, &seg);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(count, 1);
    delete[] e;
    EXPECT_EQ(parse_manifest(dir.file("missing.ranges").c_str(), &count, &pair, &has, &prov, &seg), nullptr);
    EXPECT_EQ(seg, 0x80000000u);
}

TEST(OverlayManifest, StructuralTest) {
    const auto entry = [](uint32_t at, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
        OverlayManifestEntry e{};
        e.entry = at;
        e.valid = 1;
        for (const auto& r : ranges) {
            e.range_start[e.range_count] = r.first;
            e.range_len[e.range_count++] = r.second;
        }
        return e;
    };
    const struct {
        const char* label;
        OverlayManifestEntry e;
        int ok;
    } cases[] = {
        {"plain", entry(0x80010000u, {{0x80010000u, 0x100}}), 1},
        {"KSEG1 entry", entry(0xA0010000u, {{0x80010000u, 0x100}}), 1},
        {"KSEG2 entry", entry(0xC0010000u, {{0x80010000u, 0x100}}), 0},
        {"unaligned entry", entry(0x80010002u, {{0x80010000u, 0x100}}), 0},
        {"physical range", entry(0x80010000u, {{0x00010000u, 0x100}}), 0},
        {"short range", entry(0x80010000u, {{0x80010000u, 2}}), 0},
        {"overlapping ranges", entry(0x80010000u, {{0x80010000u, 0x100}, {0x800100FCu, 8}}), 0},
        {"entry on the last word", entry(0x800100FCu, {{0x80010000u, 0x100}}), 1},
        {"entry past the last word", entry(0x80010100u, {{0x80010000u, 0x100}}), 0},
        {"no range", entry(0x80010000u, {}), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(man_structurally_valid(&c.e), c.ok) << c.label;
}

TEST(OverlayManifest, DelaySlotRuleAndLiveCrc) {
    memtest::boot();
    constexpr uint32_t kAt = 0x00010000u;
    const uint32_t nop = 0;
    const uint32_t jr_ra = 0x03E00008u;
    const uint32_t beql = 0x50000001u;
    const uint32_t bc0f = 0x41000001u;
    const uint32_t beq = 0x10000001u;
    const uint32_t bad_regimm = 0x04020001u;  // rt 2
    for (uint32_t i = 0; i < 16; ++i) put_word(kAt + i * 4, nop);
    const struct {
        const char* label;
        uint32_t words[3];
        uint32_t length;
        int ok;
    } cases[] = {
        {"no transfers", {nop, nop, nop}, 12, 1},
        {"jr with its slot inside", {jr_ra, nop, nop}, 8, 1},
        {"jr whose slot is past the end", {nop, jr_ra, nop}, 8, 0},
        {"branch in a delay slot", {jr_ra, beq, nop}, 12, 0},
        {"branch likely", {beql, nop, nop}, 12, 0},
        {"coprocessor branch", {bc0f, nop, nop}, 12, 0},
        {"REGIMM with rt 2", {bad_regimm, nop, nop}, 12, 0},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 3; ++i) put_word(kAt + uint32_t(i) * 4, c.words[i]);
        const uint32_t start = 0x80000000u | kAt;
        EXPECT_EQ(ranges_delay_slots_hashed(&start, &c.length, 1), c.ok) << c.label;
    }
    // A slot past one range's end is covered by a second range.
    put_word(kAt, nop);
    put_word(kAt + 4, jr_ra);
    put_word(kAt + 8, nop);
    const uint32_t starts[2] = {0x80000000u | kAt, 0x80000000u | (kAt + 8)};
    const uint32_t lengths[2] = {8, 4};
    EXPECT_EQ(ranges_delay_slots_hashed(starts, lengths, 2), 1);

    uint32_t crc = 1;
    ASSERT_TRUE(overlay_ranges_live_crc(starts, lengths, 2, &crc));
    EXPECT_EQ(crc, crc32_update(0xFFFFFFFFu, g_psx_ram + kAt, 12) ^ 0xFFFFFFFFu);
    const uint32_t outside = 0x80000000u | (g_psx_ram_size - 4);
    const uint32_t eight = 8;
    EXPECT_FALSE(overlay_ranges_live_crc(&outside, &eight, 1, &crc));
    EXPECT_EQ(crc, 0u);
}

TEST(OverlayManifest, LoadedPairs) {
    loaded_pair_reset();
    Parsed p;
    parse(kEntry, p);
    ASSERT_NE(p.entries, nullptr);
    EXPECT_EQ(loaded_pair_find(2, 1, 7, p.entries, 1), -1);
    loaded_pair_commit(2, 1, 7, p.entries, 1);
    loaded_pair_commit(2, 1, 7, p.entries, 1);
    loaded_pair_commit(2, 1, 9, p.entries, 1);
    EXPECT_EQ(loaded_pair_find(2, 1, 7, p.entries, 1), 0);
    EXPECT_EQ(loaded_pair_find(2, 1, 9, p.entries, 1), 1) << "an equal pair is recorded once";
    EXPECT_EQ(loaded_pair_find(2, 2, 7, p.entries, 1), -1) << "another provenance is another pair";
    EXPECT_EQ(loaded_pair_find(1, 1, 7, p.entries, 1), -1);
    OverlayManifestEntry physical = p.entries[0];
    physical.range_start[0] &= 0x1FFFFFFFu;
    EXPECT_EQ(loaded_pair_find(2, 1, 7, &physical, 1), 0) << "starts compare on 29 bits";
    loaded_pair_commit(2, -1, 8, p.entries, 1);
    loaded_pair_commit(2, 1, 10, p.entries, 1);
    EXPECT_EQ(loaded_pair_find(2, 1, 10, p.entries, 1), 2) << "provenance -1 never forms a pair";
    EXPECT_EQ(loaded_pair_find(2, -1, 7, p.entries, 1), -1);
    loaded_pair_reset();
}

}  // namespace overlay_manifest_test
