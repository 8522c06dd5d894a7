// IPS, IPS32 and BPS patches made by encoders written here, applied by the launcher's appliers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/setup/rom_patches.h"

namespace rom_patches_test {

namespace {

using Bytes = std::vector<uint8_t>;

// Bitwise CRC-32, independent of the table the appliers use.
uint32_t crc32_bitwise(const Bytes& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint8_t b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return data.empty() ? 0 : crc ^ 0xFFFFFFFFu;
}

void put_be(Bytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_le32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct IpsRecord {
    uint32_t offset;
    Bytes data;          // empty: a run
    uint16_t run = 0;
    uint8_t fill = 0;
};

Bytes ips_patch(const std::vector<IpsRecord>& records, bool wide = false, bool end_mark = true) {
    Bytes out;
    const std::string magic = wide ? "IPS32" : "PATCH";
    out.insert(out.end(), magic.begin(), magic.end());
    for (const IpsRecord& r : records) {
        put_be(out, r.offset, wide ? 4 : 3);
        put_be(out, static_cast<uint32_t>(r.data.size()), 2);
        if (!r.data.empty()) {
            out.insert(out.end(), r.data.begin(), r.data.end());
        } else {
            put_be(out, r.run, 2);
            out.push_back(r.fill);
        }
    }
    if (end_mark) {
        const std::string mark = wide ? "EEOF" : "EOF";
        out.insert(out.end(), mark.begin(), mark.end());
    }
    return out;
}

void put_number(Bytes& out, uint64_t v) {
    for (;;) {
        const uint8_t x = v & 0x7F;
        v >>= 7;
        if (v == 0) {
            out.push_back(0x80 | x);
            return;
        }
        out.push_back(x);
        --v;
    }
}

struct BpsAction {
    int kind;            // 0 source read, 1 target read, 2 source copy, 3 target copy
    uint64_t length;
    Bytes data;          // target read
    int64_t move = 0;    // copies: relative move of the offset
};

Bytes bps_patch(const Bytes& source, const Bytes& target, const std::vector<BpsAction>& actions,
                const std::string& metadata = "") {
    Bytes out{'B', 'P', 'S', '1'};
    put_number(out, source.size());
    put_number(out, target.size());
    put_number(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());
    for (const BpsAction& a : actions) {
        put_number(out, ((a.length - 1) << 2) | static_cast<uint64_t>(a.kind));
        if (a.kind == 1) out.insert(out.end(), a.data.begin(), a.data.end());
        if (a.kind >= 2) {
            const uint64_t distance = static_cast<uint64_t>(a.move < 0 ? -a.move : a.move);
            put_number(out, (distance << 1) | (a.move < 0 ? 1 : 0));
        }
    }
    put_le32(out, crc32_bitwise(source));
    put_le32(out, crc32_bitwise(target));
    put_le32(out, crc32_bitwise(out));
    return out;
}

struct Applied {
    int ok = 0;
    Bytes bytes;
};

Applied apply_patch(const Bytes& source, const Bytes& patch) {
    uint8_t* out = reinterpret_cast<uint8_t*>(0x1);
    size_t size = 12345;
    Applied a;
    a.ok = rom_patch_apply(source.data(), source.size(), patch.data(), patch.size(), &out, &size);
    if (a.ok) {
        a.bytes.assign(out, out + size);
        std::free(out);
    } else {
        // Outputs untouched on failure.
        EXPECT_EQ(out, reinterpret_cast<uint8_t*>(0x1));
        EXPECT_EQ(size, 12345u);
    }
    return a;
}

Bytes numbered(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    return b;
}

TEST(LauncherRomPatches, DetectFormat) {
    struct Case {
        std::string bytes;
        int format;
    };
    const Case cases[] = {{"BPS1", 3}, {"PATC", 0}, {"PATCH", 1}, {"IPS32", 2}, {"IPS3", 0}, {"PATCX", 0}, {"BP", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(ips_detect_format(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()), c.format)
            << c.bytes;
    }
    EXPECT_EQ(ips_detect_format(nullptr, 10), 0);
}

TEST(LauncherRomPatches, IpsEmptyPatchKeepsSource) {
    const Bytes source = numbered(100);
    const Bytes patch = ips_patch({});
    ASSERT_EQ(patch.size(), 8u);
    const Applied a = apply_patch(source, patch);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.bytes, source);
}

TEST(LauncherRomPatches, IpsRecordBeyondTheEndGrowsWithZeros) {
    const Bytes source = numbered(0x80000);
    const Applied a = apply_patch(source, ips_patch({{0x100000, {0xAA, 0xBB}}}));
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.bytes.size(), 0x100002u);
    EXPECT_TRUE(std::equal(source.begin(), source.end(), a.bytes.begin()));
    for (size_t i = 0x80000; i < 0x100000; ++i) ASSERT_EQ(a.bytes[i], 0) << i;
    EXPECT_EQ(a.bytes[0x100000], 0xAA);
    EXPECT_EQ(a.bytes[0x100001], 0xBB);
}

TEST(LauncherRomPatches, IpsRecordsAndRuns) {
    const Bytes source = numbered(64);
    Bytes expected = source;
    expected[3] = 9;
    expected[4] = 8;
    for (int i = 10; i < 20; ++i) expected[i] = 0x5A;
    const Applied a = apply_patch(source, ips_patch({{3, {9, 8}}, {10, {}, 10, 0x5A}, {40, {}, 0, 0xFF}}));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.bytes, expected);  // the run of length 0 changed nothing
}

TEST(LauncherRomPatches, IpsOnAnEmptySource) {
    const Applied a = apply_patch({}, ips_patch({{2, {1, 2, 3}}}));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.bytes, (Bytes{0, 0, 1, 2, 3}));
}

TEST(LauncherRomPatches, IpsCutShortAfterACompleteRecordSucceeds) {
    const Bytes source = numbered(16);
    Bytes patch = ips_patch({{1, {0xEE}}}, false, false);
    patch.push_back(0x00);  // fewer bytes than an offset remain
    const Applied a = apply_patch(source, patch);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.bytes[1], 0xEE);
}

TEST(LauncherRomPatches, IpsDamagedRecordsFail) {
    const Bytes source = numbered(16);
    Bytes data_past_end = ips_patch({{1, {1, 2, 3, 4}}}, false, false);
    data_past_end.pop_back();
    Bytes size_cut = ips_patch({}, false, false);
    put_be(size_cut, 4, 3);
    size_cut.push_back(0);
    Bytes run_cut = ips_patch({{1, {}, 5, 1}}, false, false);
    run_cut.pop_back();
    for (const Bytes& patch : {data_past_end, size_cut, run_cut}) EXPECT_FALSE(apply_patch(source, patch).ok);
}

TEST(LauncherRomPatches, Ips32AppliesBeyondSixteenMegabytes) {
    const Bytes source = numbered(32);
    const Applied a = apply_patch(source, ips_patch({{0x1000010, {0x77}}}, true));
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(a.bytes.size(), 0x1000011u);
    EXPECT_EQ(a.bytes[0x1000010], 0x77);
    EXPECT_EQ(a.bytes[0xFFFFFF], 0);
}

TEST(LauncherRomPatches, BadArgumentsFail) {
    const Bytes source = numbered(16);
    const Bytes patch = ips_patch({{1, {2}}});
    uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(ips_apply(source.data(), source.size(), patch.data(), patch.size(), nullptr, &size), 0);
    EXPECT_EQ(ips_apply(source.data(), source.size(), patch.data(), patch.size(), &out, nullptr), 0);
    EXPECT_EQ(ips_apply(nullptr, 16, patch.data(), patch.size(), &out, &size), 0);
    EXPECT_EQ(rom_patch_apply(source.data(), source.size(), patch.data(), 4, &out, &size), 0);
    const Bytes unknown{'N', 'O', 'P', 'E', '!', 0, 0, 0, 0};
    EXPECT_FALSE(apply_patch(source, unknown).ok);
    EXPECT_EQ(out, nullptr);
}

// A target made of every action kind: source reads, target reads, source copies both ways and a
// run-length target copy.
struct BpsFixture {
    Bytes source = numbered(64);
    Bytes target;
    std::vector<BpsAction> actions;
    BpsFixture() {
        target.insert(target.end(), source.begin(), source.begin() + 8);     // source read 8
        target.insert(target.end(), {0xDE, 0xAD, 0xBE});                      // target read 3
        target.insert(target.end(), source.begin() + 40, source.begin() + 44);  // source copy +40
        target.insert(target.end(), source.begin() + 20, source.begin() + 22);  // source copy -24
        target.insert(target.end(), 6, source[21]);  // target copy one behind the output: a run
        actions = {{0, 8, {}},
                   {1, 3, {0xDE, 0xAD, 0xBE}},
                   {2, 4, {}, 40},
                   {2, 2, {}, -24},
                   {3, 6, {}, 16}};
    }
};

TEST(LauncherRomPatches, BpsAppliesEveryActionKind) {
    BpsFixture f;
    const Applied a = apply_patch(f.source, bps_patch(f.source, f.target, f.actions, "{meta}"));
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.bytes, f.target);
}

TEST(LauncherRomPatches, BpsAnyFlippedByteFails) {
    BpsFixture f;
    const Bytes patch = bps_patch(f.source, f.target, f.actions);
    for (size_t i = 0; i < patch.size(); ++i) {
        Bytes damaged = patch;
        damaged[i] ^= 0x01;
        EXPECT_FALSE(apply_patch(f.source, damaged).ok) << "byte " << i;
    }
}

TEST(LauncherRomPatches, BpsForAnotherSourceFails) {
    BpsFixture f;
    const Bytes patch = bps_patch(f.source, f.target, f.actions);
    Bytes other = f.source;
    other[63] ^= 0xFF;
    EXPECT_FALSE(apply_patch(other, patch).ok);
}

// Patches whose CRC-32 values are right but whose actions are not.
TEST(LauncherRomPatches, BpsInvalidActionsFail) {
    const Bytes source = numbered(16);
    const Bytes target = numbered(8);
    struct Case {
        const char* name;
        std::vector<BpsAction> actions;
        Bytes target;
    };
    const Case cases[] = {
        {"target copy of an unwritten byte", {{3, 8, {}, 0}}, target},
        {"source copy before the start", {{2, 8, {}, -1}}, target},
        {"source copy past the end", {{2, 8, {}, 12}}, target},
        {"action longer than the target", {{0, 9, {}}}, target},
        {"actions short of the target", {{0, 4, {}}}, target},
        {"source read past the source", {{1, 8, Bytes(8, 1)}, {0, 16, {}}}, Bytes(24, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(apply_patch(source, bps_patch(source, c.target, c.actions)).ok);
    }
}

TEST(LauncherRomPatches, BpsOverlongNumberFails) {
    const Bytes source = numbered(8);
    Bytes patch{'B', 'P', 'S', '1'};
    for (int i = 0; i < 10; ++i) patch.push_back(0x00);  // ten bytes without the closing 0x80
    patch.push_back(0x80);
    put_le32(patch, crc32_bitwise(source));
    put_le32(patch, 0);
    put_le32(patch, crc32_bitwise(patch));
    EXPECT_FALSE(apply_patch(source, patch).ok);
}

}  // namespace

}  // namespace rom_patches_test
