// Patch writes of a plan and the conflict checks between plugins, writes and overlays.
#include <gtest/gtest.h>

#include "mods/runtime/patches/patch_writes.h"
#include "mods/package_store/selection/plan_conflicts.h"

namespace patch_writes_test {

using PSXZorvV4::ModIntegerPredicateOp;
using PSXZorvV4::ModPatch;
using PSXZorvV4::ModPatchTarget;
using PSXZorvV4::ModResolution;
using PSXZorvV4::ModValueEncoding;

namespace {

// Package "p" with feature "f" (on) and integer option "n" whose default is "0".
PSXZorvV4::ModPackage package_with(const std::vector<ModPatch>& patches) {
    PSXZorvV4::ModPackage package;
    package.id = "p";
    package.features.resize(1);
    package.features[0].id = "f";
    package.features[0].default_enabled = true;
    package.options.resize(1);
    package.options[0].feature = "f";
    package.options[0].id = "n";
    package.options[0].kind = PSXZorvV4::ModOptionKind::integer;
    package.options[0].default_value = "0";
    package.patches = patches;
    return package;
}

ModPatch patch(std::vector<uint8_t> expected) {
    ModPatch p;
    p.feature = "f";
    p.address = 0x100;
    p.expected = std::move(expected);
    return p;
}

// The writes (as "address:bytes|fields") and errors of one patch for option value `n`.
std::string run(const ModPatch& p, const std::string& n) {
    const PSXZorvV4::ModPackage package = package_with({p});
    PSXZorvV4::ModSelection selection;
    selection.features["f"].values["n"] = n;
    ModResolution plan;
    PSXZorvV4::append_patch_writes(package, selection, plan);
    std::string out;
    for (const auto& write : plan.writes) {
        out += "write";
        for (uint8_t b : write.bytes) out += " " + std::to_string(b);
        for (const auto& field : write.fields) {
            out += " @" + std::to_string(field.offset) + ":";
            for (uint8_t b : field.bytes) out += " " + std::to_string(b);
        }
        out += ";";
    }
    for (const std::string& error : plan.errors) out += error + ";";
    return out.empty() ? "nothing" : out;
}

TEST(PatchWrites, WhenIntegerNeedsCanonicalValues) {
    ModPatch p = patch({0});
    p.replace = {1};
    p.has_when_integer = true;
    p.when_integer_option = "n";
    p.when_integer_op = ModIntegerPredicateOp::lt;
    p.when_integer_value = 10;
    EXPECT_EQ(run(p, "9"), "write 1;");
    EXPECT_EQ(run(p, "10"), "nothing");
    EXPECT_EQ(run(p, "007"), "nothing");
    EXPECT_EQ(run(p, "+7"), "nothing");
}

TEST(PatchWrites, SparseFields) {
    ModPatch u16 = patch({0, 0, 0x34, 0x12, 0, 0});
    u16.fields = {{2, {}, "n", ModValueEncoding::u16le, 0}};
    EXPECT_EQ(run(u16, std::to_string(0x1234)), "nothing");
    EXPECT_EQ(run(u16, std::to_string(0x1235)), "write @2: 53 18;");
    ModPatch lui = patch(std::vector<uint8_t>(8, 0));
    lui.fields = {{0, {}, "n", ModValueEncoding::mips_lui_ori_u32, 0}, {2, {9}, "", ModValueEncoding::u8, 0}};
    EXPECT_EQ(run(lui, std::to_string(0x80123456u)), "write @0: 18 128 @2: 9 @4: 86 52;");
    EXPECT_EQ(run(lui, "-1"), "p/f: could not encode sparse field option n;");
}

TEST(PatchWrites, ReplaceFromOption) {
    ModPatch p = patch({0xAA, 0xBB});
    p.replace_from_option = "n";
    p.replace_from_offset = 1;
    EXPECT_EQ(run(p, "7"), "write 170 7;");
    EXPECT_EQ(run(p, "187"), "nothing");  // the encoding equals the guard
    EXPECT_EQ(run(p, "256"), "p/f: could not encode replace_from option n;");
    p.replace_from_addend = -1;
    EXPECT_EQ(run(p, "-9223372036854775808"), "p/f: could not encode replace_from option n;");
    p.replace_from_addend = 0;
    p.omit_when_default = true;
    EXPECT_EQ(run(p, "0"), "nothing");          // at the default, although the bytes differ
    EXPECT_EQ(run(p, "187"), "write 170 187;");  // away from it, although nothing changes
    ModPatch lui = patch({0, 0, 0x0f, 0x3c, 0, 0, 0x21, 0x35});
    lui.replace_from_option = "n";
    lui.replace_from_encoding = ModValueEncoding::mips_lui_ori_u32;
    EXPECT_EQ(run(lui, std::to_string(0x80123456u)), "write 18 128 15 60 86 52 33 53;");
}

TEST(PatchWrites, OrderAndFeatureState) {
    ModPatch late = patch({0});
    late.replace = {5};
    late.order = 5;
    ModPatch early = late;
    early.replace = {1};
    early.order = -1;
    ModPatch same = late;
    same.replace = {6};
    ModPatch off = late;
    off.feature = "missing";
    const PSXZorvV4::ModPackage package = package_with({late, early, same, off});
    ModResolution plan;
    PSXZorvV4::append_patch_writes(package, {}, plan);
    ASSERT_EQ(plan.writes.size(), 3u);
    EXPECT_EQ(plan.writes[0].bytes[0], 1);
    EXPECT_EQ(plan.writes[1].bytes[0], 5);
    EXPECT_EQ(plan.writes[2].bytes[0], 6);
}

ModResolution::Write whole(uint64_t address, std::vector<uint8_t> expected, std::vector<uint8_t> bytes,
                           const std::string& package, const std::string& feature = "f") {
    ModResolution::Write write;
    write.address = address;
    write.expected = std::move(expected);
    write.bytes = std::move(bytes);
    write.package = package;
    write.feature = feature;
    return write;
}

// One plan of writes, with the writes the check keeps and its one error, if any.
struct ConflictRow {
    const char* label;
    std::vector<ModResolution::Write> writes;
    size_t accepted;
    std::string error;
};

// Each row's writes checked as one plan.
void expect_conflict_rows(const std::vector<ConflictRow>& rows) {
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        ModResolution plan;
        plan.writes = row.writes;
        PSXZorvV4::check_plan_conflicts(plan);
        EXPECT_EQ(plan.writes.size(), row.accepted);
        EXPECT_EQ(plan.errors.empty() ? "" : plan.errors[0], row.error);
        EXPECT_EQ(plan.errors.size(), row.error.empty() ? 0u : 1u);
    }
}

TEST(PlanConflicts, Writes) {
    const std::vector<ConflictRow> rows = {
        {"identical from another feature", {whole(0x10, {0, 0}, {1, 2}, "p"), whole(0x10, {0, 0}, {1, 2}, "q", "g")}, 1, ""},
        {"overlap that agrees", {whole(0x10, {0, 0}, {1, 2}, "p"), whole(0x11, {0, 0}, {2, 3}, "q")}, 2, ""},
        {"guards differ", {whole(0x10, {0, 0}, {1, 2}, "p"), whole(0x10, {0, 9}, {1, 2}, "q", "g")}, 1,
         "q/g has an incompatible guard at main_exe:0x11-0x12 with p/f"},
        {"bytes differ", {whole(0xff, {0}, {1}, "p"), whole(0xff, {0}, {2}, "q", "g")}, 1,
         "q/g collides at main_exe:0xff-0x100 with p/f"},
        {"short bytes", {whole(0x10, {0, 0}, {1}, "q", "g")}, 0, "q/g: resolver emitted invalid write"},
    };
    expect_conflict_rows(rows);
    // Sparse writes over one agreeing guard whose fields touch different bytes.
    ModResolution plan;
    ModResolution::Write a = whole(0x20, {0, 0, 0, 0}, {}, "p");
    a.fields = {{0, {1}}};
    ModResolution::Write b = whole(0x20, {0, 0, 0, 0}, {}, "q");
    b.fields = {{2, {7, 8}}};
    plan.writes = {a, b};
    PSXZorvV4::check_plan_conflicts(plan);
    EXPECT_EQ(plan.writes.size(), 2u);
    EXPECT_TRUE(plan.errors.empty());
}

ModResolution::Write on_disc(ModPatchTarget target, ModResolution::Write write) {
    write.target = target;
    return write;
}

// The raw and the user view of the disc name the same bytes: user byte b of sector s is raw byte
// s * 2352 + 24 + b. Header bytes have no user address; the executable is a space of its own.
TEST(PlanConflicts, RawAndUserDiscWritesMeet) {
    constexpr ModPatchTarget raw = ModPatchTarget::disc_raw;
    constexpr ModPatchTarget user = ModPatchTarget::disc_user;
    const std::vector<ConflictRow> rows = {
        {"bytes differ", {on_disc(user, whole(0, {0}, {1}, "p")), on_disc(raw, whole(24, {0}, {2}, "q", "g"))}, 1,
         "q/g collides at disc_raw:0x18-0x19 with p/f"},
        {"bytes agree", {on_disc(user, whole(0, {0}, {1}, "p")), on_disc(raw, whole(23, {9, 0}, {9, 1}, "q"))}, 2, ""},
        {"guards differ in sector 1",
         {on_disc(raw, whole(2352 + 24 + 5, {7}, {1}, "p")), on_disc(user, whole(0x805, {0}, {1}, "q", "g"))}, 1,
         "q/g has an incompatible guard at disc_user:0x805-0x806 with p/f"},
        {"sparse field against a whole write",
         {on_disc(raw, whole(2352 + 24, {0, 0, 0}, {0, 0, 3}, "p")),
          [] {
              ModResolution::Write w = on_disc(user, whole(0x800, {0, 0, 0}, {}, "q", "g"));
              w.fields = {{2, {4}}};
              return w;
          }()},
         1, "q/g collides at disc_user:0x802-0x803 with p/f"},
        {"raw header byte", {on_disc(user, whole(0, {0}, {1}, "p")), on_disc(raw, whole(16, {0}, {2}, "q"))}, 2, ""},
        {"end of a sector's user data",
         {on_disc(user, whole(2047, {0, 0}, {1, 2}, "p")), on_disc(raw, whole(2352 + 24, {0}, {3}, "q", "g"))}, 1,
         "q/g collides at disc_raw:0x948-0x949 with p/f"},
        {"executable and disc", {whole(24, {0}, {1}, "p"), on_disc(raw, whole(24, {0}, {2}, "q"))}, 2, ""},
    };
    expect_conflict_rows(rows);
    // Overlays meet writes and overlays of the other view too.
    ModResolution plan;
    plan.writes = {on_disc(user, whole(0, {0}, {1}, "w"))};
    plan.overlays = {{raw, 20, {9, 9, 9, 9, 2}, "s", "e", "o", "f"},   // raw 24 is user 0
                     {user, 1, {5}, "s", "e", "p", "f"},
                     {raw, 25, {6}, "s", "e", "r", "h"}};              // raw 25 is user 1
    PSXZorvV4::check_plan_conflicts(plan);
    EXPECT_EQ(plan.overlays.size(), 1u);
    EXPECT_EQ(plan.errors, (std::vector<std::string>{"o/f collides at disc_raw:0x18-0x19 with w/f",
                                                     "r/h collides at disc_raw:0x19-0x1a with p/f"}));
}

TEST(PlanConflicts, PluginsAndOverlays) {
    ModResolution plan;
    plan.plugins = {{"x", "p", "f", false, false, false, false},
                    {"x", "p", "f", false, false, false, false},
                    {"x", "q", "g", false, false, false, false}};
    ModResolution::Write write = whole(0x800, {0, 0}, {5, 6}, "w");
    write.target = ModPatchTarget::disc_raw;
    plan.writes = {write};
    plan.overlays = {{ModPatchTarget::disc_raw, 0x7ff, {9, 5, 6}, "s", "e1", "p", "f"},   // agrees with the write
                     {ModPatchTarget::disc_raw, 0x7ff, {9, 5, 6}, "s", "e2", "q", "g"},   // another expected digest
                     {ModPatchTarget::disc_raw, 0x7ff, {9, 5, 6}, "s", "e1", "r", "h"},   // a repeat
                     {ModPatchTarget::disc_raw, 0x801, {7}, "s", "e", "z", "k"}};         // against the write
    PSXZorvV4::check_plan_conflicts(plan);
    ASSERT_EQ(plan.plugins.size(), 1u);
    EXPECT_EQ(plan.overlays.size(), 2u);
    ASSERT_EQ(plan.diagnostics.size(), 2u);
    EXPECT_EQ(plan.diagnostics[0].code, "plugin:x");
    EXPECT_EQ(plan.diagnostics[0].message, "q/g collides at plugin:x with p/f");
    EXPECT_EQ(plan.errors[1], "z/k collides at disc_raw:0x801-0x802 with w/f");
    EXPECT_EQ(plan.diagnostics[1].related_package, "w");
}

}  // namespace

}  // namespace patch_writes_test
