// Native overlay units end to end below the product: a unit in the cache is loaded on the first
// dispatch of its entry, runs while guest RAM holds its code, and leaves the target to the
// interpreter with a reason otherwise; units that fail a check are refused with their message.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/memory/memory_fixture.h"
#include "overlay_unit_fixture.h"
#include "tests/runtime/host_span_recorder.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/mod_guest_hooks.h"
#include "runtime/overlay/diag/overlay_native_ring.h"
#include "runtime/overlay/modtext/overlay_modtext.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_msg.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/overlay/overlay_services.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace overlay_dispatch_test {

namespace fs = std::filesystem;
using namespace overlayunit;

namespace {

constexpr uint32_t kHash = 0x00C0FFEEu;
const char* const kTitle = "SLUS_00002";

void put_code() {
    std::memcpy(g_psx_ram + kPhys, kGuestCode, sizeof kGuestCode);
    overlay_watch_note_write(kPhys, sizeof kGuestCode);
}

std::string last_msg() { return overlay_loader_last_msg(); }

uint64_t misses(int reason) {
    const OverlayRegistryStats* st = overlay_registry_stats();
    return st->misses[0][reason] + st->misses[1][reason];
}

}  // namespace

class OverlayDispatch : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        // The unit's page is overlay RAM (at the floor), where every miss may load a unit.
        saved_floor_ = g_overlay_region_floor;
        g_overlay_region_floor = kPhys;
        put_code();
        use_cache_root(dir.path());
    }
    // The cache root the loader is started on, with its tag folder ready.
    void use_cache_root(const fs::path& root) {
        root_ = root;
        overlayunit::make_ready_unit_folder(gcc());
    }
    void TearDown() override {
        overlay_loader_init("", "", 0);
        overlay_loader_set_native_exec(1);
        g_overlay_region_floor = saved_floor_;
    }
    fs::path gcc() const { return tag_folder(root_, kTitle, "gcc", kHash); }
    // A unit for the guest function with its manifest; extra -D flags and manifest head as given.
    fs::path add_unit(const std::string& name, std::vector<std::string> defines = {}, const std::string& head = "",
                      bool with_manifest = true) {
        const fs::path unit = gcc() / name;
        defines.push_back("FUNC_ADDR_HEX=80010000");
        compile_unit(unit, defines);
        if (with_manifest) {
            fs::path man = unit;
            man.replace_extension(".ranges");
            EXPECT_TRUE(testsupport::write_text(man, manifest_text(kEntry, sizeof kGuestCode, guest_code_crc(), head)));
        }
        return unit;
    }
    void init() { overlay_loader_init(root_.c_str(), kTitle, kHash); }
    // Dispatches the guest function with a0 = 41; v0 and pc as the call left them.
    int call(uint32_t target = kEntry) {
        cpu = CPUState{};
        cpu.r[4] = 41;
        cpu.r[31] = 0x80020000u;
        return overlay_loader_dispatch(&cpu, target);
    }
    testsupport::ScratchDir dir{"overlay_dispatch"};
    fs::path root_;
    CPUState cpu{};
    uint32_t saved_floor_ = 0;
};

TEST_F(OverlayDispatch, MatchingUnitIsLoadedOnFirstUseAndRunsNatively) {
    add_unit("00010000_00000001.so");
    init();
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 0) << "loaded lazily";
    EXPECT_EQ(overlay_loader_is_candidate(kEntry), 1);
    ASSERT_EQ(call(), 1) << last_msg();
    EXPECT_EQ(cpu.r[2], 42u);
    EXPECT_EQ(cpu.pc, 0x80020000u);
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 1);
    EXPECT_EQ(overlay_registry_stats()->native_calls, 1u);
    EXPECT_EQ(overlay_loader_registered_count(), 1);
    EXPECT_EQ(last_msg(), "loaded " + (gcc() / "00010000_00000001.so").string() + " -> 1 manifest candidates");
    ASSERT_EQ(call(), 1);
    EXPECT_GE(overlay_registry_stats()->fast_path, 1u) << "unchanged pages: no CRC read";
}

TEST_F(OverlayDispatch, ChangedBytesFallBackUntilTheyAreBack) {
    add_unit("00010000_00000001.so");
    init();
    ASSERT_EQ(call(), 1);
    const uint32_t other = 0x24820002u;
    std::memcpy(g_psx_ram + kPhys, &other, 4);
    overlay_watch_note_write(kPhys, 4);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 2);
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    put_code();
    EXPECT_EQ(call(), 1) << "the same unit runs again once its bytes are back";
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 1);
}

// A state load replaces RAM without the store path: afterwards every unit reads its code again.
// A unit valid at its load is registered, not revalidated; each CRC computed after a write is a
// rehash, counted with its mismatches, and a match after a mismatch is a revalidation.
TEST_F(OverlayDispatch, RegistrationRehashesAndRevalidations) {
    add_unit("00010000_00000001.so");
    init();
    ASSERT_EQ(call(), 1);
    const OverlayRegistryStats* st = overlay_registry_stats();
    EXPECT_EQ(st->registered, 1);
    EXPECT_EQ(st->revalidated, 0u) << "a first registration";
    uint32_t attempts = 9, mismatches = 9;
    overlay_loader_get_rehash_counts(&attempts, &mismatches);
    EXPECT_EQ(attempts, 0u);
    const uint32_t other = 0x24820002u;
    std::memcpy(g_psx_ram + kPhys, &other, 4);
    overlay_watch_note_write(kPhys, 4);
    EXPECT_EQ(call(), 0);
    put_code();
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(st->revalidated, 1u);
    overlay_loader_get_rehash_counts(&attempts, &mismatches);
    EXPECT_EQ(attempts, 2u);
    EXPECT_EQ(mismatches, 1u);
    uint32_t reload_attempts = 0, reload_mismatches = 0;
    overlay_loader_get_reload_debug(nullptr, nullptr, nullptr, nullptr, nullptr, &reload_attempts, &reload_mismatches, nullptr);
    EXPECT_EQ(reload_attempts, 2u);
    EXPECT_EQ(reload_mismatches, 1u);
}

// The cache holds a unit for a region and CRC only while its whole manifest matches live RAM.
TEST_F(OverlayDispatch, CachedCrcOfARegion) {
    add_unit("00010000_00000001.so");
    EXPECT_EQ(overlay_loader_has_cached_crc(0x00010000u, 1), 0) << "before start-up";
    init();
    EXPECT_EQ(overlay_loader_has_cached_crc(0x00010000u, 1), 1);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x00010000u, 2), 0);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x00020000u, 1), 0);
    const uint32_t other = 0x24820002u;
    std::memcpy(g_psx_ram + kPhys, &other, 4);
    overlay_watch_note_write(kPhys, 4);
    EXPECT_EQ(overlay_loader_has_cached_crc(0x00010000u, 1), 0) << "RAM differs";
    put_code();
    EXPECT_EQ(overlay_loader_has_cached_crc(0x00010000u, 1), 1);
    add_unit("00010000_00000003.so", {}, "", false);
    overlay_loader_rescan();
    EXPECT_EQ(overlay_loader_has_cached_crc(0x00010000u, 3), 0) << "no manifest";
}

// The nesting restored from a checkpoint: a depth above 64 is ignored, the entry always taken.
TEST_F(OverlayDispatch, NativeNestingRestore) {
    overlay_loader_set_native_nesting(3, 0x00010000u);
    int depth = -1;
    uint32_t entry = 0;
    overlay_loader_native_nesting(&depth, &entry);
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(entry, 0x00010000u);
    EXPECT_EQ(overlay_loader_get_inprogress(), 0x00010000u);
    overlay_loader_set_native_nesting(65, 0x00020000u);
    overlay_loader_native_nesting(&depth, &entry);
    EXPECT_EQ(depth, 3);
    EXPECT_EQ(entry, 0x00020000u);
    overlay_loader_set_native_nesting(0, 0);
}

TEST_F(OverlayDispatch, RestoredRamIsRevalidated) {
    add_unit("00010000_00000001.so");
    init();
    ASSERT_EQ(call(), 1);
    const uint32_t other = 0x24820002u;
    std::memcpy(g_psx_ram + kPhys, &other, 4);  // as a state load puts other bytes in place
    overlay_watch_invalidate_after_ram_restore();
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 2);
    std::memcpy(g_psx_ram + kPhys, kGuestCode, 4);
    overlay_watch_invalidate_after_ram_restore();
    EXPECT_EQ(call(), 1);
}

TEST_F(OverlayDispatch, MissReasons) {
    add_unit("00010000_00000001.so");
    init();
    const uint64_t native_before = overlay_registry_stats()->native_calls;
    EXPECT_EQ(call(0xC0010000u), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 3) << "KSEG2";
    EXPECT_EQ(overlay_registry_stats()->segment_alias_interp, 1u);
    EXPECT_EQ(call(0x80030000u), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 1) << "no unit";
    EXPECT_EQ(call(0x80030000u), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 0) << "cached miss";
    overlay_loader_clear_lazy_miss();
    EXPECT_EQ(call(0x80030000u), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 1) << "looked up again after a clear";
    EXPECT_EQ(call(0xA0010000u), 0) << "a KSEG0 unit does not serve KSEG1";
    EXPECT_EQ(call(0x00001000u), 0);
    EXPECT_EQ(overlay_registry_stats()->misses[0][1], 1u) << "kernel window counted apart";
    overlay_loader_set_native_exec(0);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 5);
    overlay_loader_set_native_exec(1);
    overlay_loader_native_block_add(kEntry);
    const uint64_t hits = overlay_loader_native_block_hits();
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 5);
    EXPECT_EQ(overlay_loader_native_block_hits(), hits + 1);
    overlay_loader_native_block_clear();
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(overlay_registry_stats()->native_calls, native_before + 1);
}

uint32_t g_hooked_entry = 0;
int entry_hooked(uint32_t address) { return (address & 0x1FFFFFFFu) == g_hooked_entry ? 1 : 0; }

// A mod's function-entry hook at the target keeps the native unit away (reason 5), before the
// lookup: the caller interprets the function and runs the hook. Other targets stay native.
TEST_F(OverlayDispatch, ModEntryHookRefusesTheNativeCall) {
    add_unit("00010000_00000001.so");
    init();
    ASSERT_EQ(call(), 1);
    const PsxModGuestHooks saved = g_psx_mod_guest_hooks;
    const uint32_t saved_count = g_psx_mod_function_entry_hooks;
    g_psx_mod_guest_hooks.function_entry_has_hook = entry_hooked;
    g_psx_mod_function_entry_hooks = 1;
    g_hooked_entry = kPhys;
    const uint64_t native_before = overlay_registry_stats()->native_calls;
    const uint64_t refused_before = misses(5);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 5);
    EXPECT_EQ(overlay_loader_call_native(&cpu, kEntry), 0) << "the interpreter's call path asks the same";
    EXPECT_EQ(misses(5), refused_before + 2);
    EXPECT_EQ(overlay_registry_stats()->native_calls, native_before);
    g_hooked_entry = 0x00030000u;
    EXPECT_EQ(call(), 1) << "a hook elsewhere leaves the unit native";
    g_hooked_entry = kPhys;
    g_psx_mod_function_entry_hooks = 0;
    EXPECT_EQ(call(), 1) << "no hooks registered: the test is skipped";
    g_psx_mod_guest_hooks = saved;
    g_psx_mod_function_entry_hooks = saved_count;
}

TEST_F(OverlayDispatch, BadEntryIsAMissAndNotABlacklisting) {
    add_unit("00010000_00000001.so", {"BAD_ENTRY"});
    init();
    uint64_t reports_before = 0;
    overlay_loader_bad_entry_stats(nullptr, nullptr, &reports_before);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 8);
    EXPECT_EQ(overlay_registry_stats()->native_calls, 0u);
    EXPECT_EQ(g_native_bad_entry, 0) << "the flag is taken by the dispatch";
    uint64_t reports = 0;
    overlay_loader_bad_entry_stats(nullptr, nullptr, &reports);
    EXPECT_EQ(reports, reports_before + 1);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 8) << "tried again";
}

TEST_F(OverlayDispatch, RefusedUnits) {
    const std::string unit = (gcc() / "00010000_00000001.so").string();
    const struct {
        const char* label;
        std::vector<std::string> defines;
        std::string head;
        bool manifest;
        std::string message;
    } cases[] = {
        {"other ABI", {"UNIT_ABI=36"}, "", true,
         "ABI/flavor mismatch: dll=0x24 runtime=0x25 \xE2\x80\x94 rejecting without pathname deletion: " + unit},
        {"no manifest", {}, "", false, "no/empty manifest " + (gcc() / "00010000_00000001.ranges").string()},
        {"no overlay_init", {"NO_INIT"}, "", true, "no overlay_init in " + unit},
        {"no cycle flush", {"NO_FLUSH"}, "", true, "no ABI-v11 cycle flush export in " + unit},
        {"pair id without P line", {"PAIR_ID=7"}, "", true, "DLL/manifest pair mismatch in " + unit},
        {"P line without pair id", {}, "P 7\n", true, "DLL/manifest pair mismatch in " + unit},
        {"other pair id", {"PAIR_ID=8"}, "P 7\n", true, "DLL/manifest pair mismatch in " + unit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(gcc() / "00010000_00000001.ranges");
        add_unit("00010000_00000001.so", c.defines, c.head, c.manifest);
        init();
        EXPECT_EQ(overlay_registry_load(unit.c_str(), nullptr), 0);
        EXPECT_EQ(last_msg().rfind(c.message, 0), 0u) << last_msg();
        // The folder's marker skips the preflight: the load counts the ABI rejection itself.
        EXPECT_EQ(overlay_loader_abi_rejected(), std::string(c.label) == "other ABI" ? 1 : 0);
        EXPECT_EQ(call(), 0);
        EXPECT_EQ(overlay_registry_stats()->loaded_units, 0);
        EXPECT_TRUE(fs::exists(unit)) << "never deleted";
    }
}

// The message names the unit and the reason whole, also when the cache lies deep in the folders.
TEST_F(OverlayDispatch, MissingFunctionExportRejectsTheWholeUnit) {
    for (const fs::path& root : {dir.path(), dir.path() / std::string(200, 'd')}) {
        SCOPED_TRACE(root.string().size());
        use_cache_root(root);
        const fs::path unit = gcc() / "00010000_00000001.so";
        compile_unit(unit, {"FUNC_ADDR_HEX=80010000"});
        const uint32_t crc = guest_code_crc();
        std::string man = manifest_text(kEntry, sizeof kGuestCode, crc);
        man += "F 80010100 00000000\nR 80010100 4\n";
        ASSERT_TRUE(testsupport::write_text(gcc() / "00010000_00000001.ranges", man));
        init();
        EXPECT_EQ(call(), 0);
        EXPECT_EQ(last_msg(), "manifest/export mismatch in " + unit.string() +
                                  ": missing func_80010100 -- rejecting whole DLL");
    }
}

TEST_F(OverlayDispatch, LaterModificationTimeWinsAtTheSameTier) {
    const fs::path older = add_unit("00010000_00000001.so", {"ADD=1"});
    const fs::path newer = add_unit("00010000_00000002.so", {"ADD=2"});
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(older, now - std::chrono::hours(1));
    fs::last_write_time(newer, now - std::chrono::hours(2));
    init();
    ASSERT_EQ(call(), 1);
    EXPECT_EQ(cpu.r[2], 42u) << "the unit with the later time";
    fs::last_write_time(newer, now);
    init();
    ASSERT_EQ(call(), 1);
    EXPECT_EQ(cpu.r[2], 43u);
}

TEST_F(OverlayDispatch, SamePairUnderAnotherPathIsAnAlias) {
    add_unit("00010000_00000001.so", {"PAIR_ID=7"}, "# psxzorv overlay provenance hosted-v1\nP 7\n");
    add_unit("00010000_00000001_00000001.so", {"PAIR_ID=7"}, "# psxzorv overlay provenance hosted-v1\nP 7\n");
    init();
    const int loaded = overlay_registry_load((gcc() / "00010000_00000001.so").c_str(), nullptr);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(overlay_registry_load((gcc() / "00010000_00000001_00000001.so").c_str(), nullptr), -1);
    EXPECT_EQ(overlay_registry_stats()->pair_aliases, 1u);
}

namespace {

// A unit exporting `count` functions at consecutive words from `first`, all one body, and its
// manifest (every entry stale: the registration keeps them all).
void add_wide_unit(const fs::path& unit, uint32_t first, int count) {
    std::string source =
        "#include <stdint.h>\n"
        "int overlay_abi(void) { return 37; }\n"
        "void overlay_init(const void* const* table) { (void)table; }\n"
        "void overlay_flush_cycles(void) {}\n"
        "void unit_body(uint32_t* cpu) { cpu[32] = cpu[31]; }\n"
        "__asm__(\n";
    std::string manifest;
    char line[96];
    for (int k = 0; k < count; ++k) {
        const unsigned entry = unsigned(first + 4u * uint32_t(k));
        std::snprintf(line, sizeof line, "\".globl func_%08X\\n.set func_%08X, unit_body\\n\"\n", entry, entry);
        source += line;
        std::snprintf(line, sizeof line, "F %08X 00000000\nR %08X 4\n", entry, entry);
        manifest += line;
    }
    source += ");\n";
    const fs::path c_file = unit.parent_path() / "wide.c";
    ASSERT_TRUE(testsupport::write_text(c_file, source));
    const testsupport::ChildResult r =
        testsupport::run_child({"/usr/bin/gcc", "-shared", "-fPIC", "-O1", "-o", unit.string(), c_file.string()}, true);
    ASSERT_EQ(r.status, 0) << r.out;
    fs::path man = unit;
    man.replace_extension(".ranges");
    ASSERT_TRUE(testsupport::write_text(man, manifest));
}

}  // namespace

// A pair published after the scan that needs more candidate slots than remain is refused whole:
// none of its functions is registered, and the slot it would have half filled stays free.
TEST_F(OverlayDispatch, PairThatDoesNotFitIsRejectedWhole) {
    init();
    testsupport::ScratchDir elsewhere{"overlay_wide"};
    const fs::path wide = elsewhere.path() / "00200000_00000001.so";
    add_wide_unit(wide, 0x80200000u, OVERLAY_CAND_CAP - 1);
    ASSERT_EQ(overlay_registry_load(wide.c_str(), nullptr), OVERLAY_CAND_CAP - 1);

    const fs::path pair = gcc() / "00010000_00000001.so";
    compile_unit(pair, {"FUNC_ADDR_HEX=80010000", "FUNC2_ADDR_HEX=80010008", "PAIR_ID=7"});
    const std::string pair_manifest = "# psxzorv overlay provenance hosted-v1\nP 7\n" +
                                      manifest_text(kEntry, sizeof kGuestCode, guest_code_crc()) +
                                      manifest_text(kEntry + 8, 4, crc32_update(0xFFFFFFFFu, &kGuestCode[2], 4) ^ 0xFFFFFFFFu);
    ASSERT_TRUE(testsupport::write_text(gcc() / "00010000_00000001.ranges", pair_manifest));
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        void* prepared = overlay_loader_prepare_published(pair.c_str());
        ASSERT_NE(prepared, nullptr);
        EXPECT_EQ(overlay_loader_commit_published(prepared), 0);
        const std::string message = "*** CANDIDATE TABLE SHORTFALL (32768): rejecting complete " + pair.string() +
                                    " pair (2 manifest candidates); native coverage is falling back to the interpreter";
        EXPECT_EQ(last_msg(), message.substr(0, 1023)) << "the last message keeps 1,023 characters";
        EXPECT_EQ(overlay_registry_candidate_count(), OVERLAY_CAND_CAP - 1) << "no half of the pair";
        EXPECT_EQ(overlay_registry_stats()->candidate_overflow, uint64_t(2 * (attempt + 1)));
        EXPECT_EQ(overlay_registry_stats()->loaded_units, 1) << "not recorded as loaded: tried again";
        EXPECT_EQ(call(), 0);
        EXPECT_EQ(overlay_loader_is_candidate(kEntry + 8), 0);
    }

    // The last slot is still there for a unit of one function.
    const fs::path single = elsewhere.path() / "00010000_00000002.so";
    compile_unit(single, {"FUNC_ADDR_HEX=80010000"});
    ASSERT_TRUE(testsupport::write_text(elsewhere.path() / "00010000_00000002.ranges",
                                        manifest_text(kEntry, sizeof kGuestCode, guest_code_crc())));
    EXPECT_EQ(overlay_registry_load(single.c_str(), nullptr), 1);
    EXPECT_EQ(overlay_registry_candidate_count(), OVERLAY_CAND_CAP);
    ASSERT_EQ(call(), 1);
    EXPECT_EQ(cpu.r[2], 42u);
}

TEST_F(OverlayDispatch, Publication) {
    init();
    const fs::path good = add_unit("00010000_00000005.so");
    testsupport::ScratchDir elsewhere{"overlay_elsewhere"};
    const fs::path outside = elsewhere.path() / "00010000_00000006.so";
    compile_unit(outside, {"FUNC_ADDR_HEX=80010000"});
    fs::create_symlink(outside, gcc() / "00010000_00000007.so");
    const fs::path badname = gcc() / "unit.so";
    fs::copy_file(good, badname);
    EXPECT_EQ(overlay_loader_prepare_published(outside.c_str()), nullptr) << "outside the cache root";
    EXPECT_EQ(overlay_loader_prepare_published((gcc() / "00010000_00000007.so").c_str()), nullptr) << "link leads out";
    EXPECT_EQ(overlay_loader_prepare_published(badname.c_str()), nullptr) << "not a unit name";
    EXPECT_EQ(overlay_loader_prepare_published(""), nullptr);
    EXPECT_EQ(overlay_loader_commit_published(nullptr), 0);

    void* prepared = overlay_loader_prepare_published(good.c_str());
    ASSERT_NE(prepared, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(prepared), 1);
    EXPECT_EQ(call(), 1);
    void* again = overlay_loader_prepare_published(good.c_str());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(overlay_loader_commit_published(again), 0) << "already loaded";
    void* dropped = overlay_loader_prepare_published(good.c_str());
    overlay_loader_discard_prepared(dropped);

    overlay_loader_set_load_freeze(1);
    void* frozen = overlay_loader_prepare_published(good.c_str());
    EXPECT_EQ(overlay_loader_commit_published(frozen), 0);
    overlay_loader_set_load_freeze(0);
}

TEST_F(OverlayDispatch, BiosResidentUnitsLoadAtStartUp) {
    add_unit("00010000_00000001.so");
    ASSERT_TRUE(testsupport::write_text(gcc() / "00010000_00000001.resident", "psxzorv bios resident shard v1\n"));
    init();
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 1);
    EXPECT_EQ(last_msg(), "preloaded 1 exact-guarded BIOS resident shard(s), 1 candidates");
}

OverlayTierWitness witness() {
    OverlayTierWitness w{};
    overlay_loader_tier_witness(&w, sizeof w);
    return w;
}

// While replay holds the tier the unit is not called and nothing new is loaded; the release
// gives the unit back.
TEST_F(OverlayDispatch, TierHoldKeepsTheNativeCodeFixed) {
    add_unit("00010000_00000001.so");
    init();
    ASSERT_EQ(call(), 1);
    ASSERT_EQ(overlay_loader_tier_hold(0), 1);
    EXPECT_EQ(overlay_loader_load_frozen(), 1);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 5);
    EXPECT_EQ(overlay_loads_allowed(), 0);
    OverlayTierWitness w = witness();
    EXPECT_EQ(w.replay_holds, 1u);
    EXPECT_EQ(w.native_exec, 0u);
    EXPECT_EQ(w.load_frozen, 1u);
    EXPECT_EQ(w.intervals, 1u);
    EXPECT_EQ(w.dispatch_checks, 1u);
    EXPECT_EQ(w.blocked_dispatches, 1u);
    EXPECT_EQ(w.blocked_admissions, 1u);
    EXPECT_EQ(w.begin_native_entries, 1u);
    EXPECT_EQ(w.end_native_entries, 1u);
    EXPECT_EQ(w.violation_bits, 0u) << "nothing changed under the hold";
    overlay_loader_tier_release(0);
    EXPECT_EQ(overlay_loader_load_frozen(), 0);
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(witness().native_entries, 2u);
}

// During a hold no unit is loaded, neither lazily nor by a publication; the refused dispatch is
// not remembered as a miss, so the unit loads once the hold ends.
TEST_F(OverlayDispatch, TierHoldRefusesLoads) {
    const fs::path unit = add_unit("00010000_00000001.so");
    init();
    ASSERT_EQ(overlay_loader_tier_hold(1), 1);
    EXPECT_EQ(call(), 0);
    void* prepared = overlay_loader_prepare_published(unit.c_str());
    EXPECT_EQ(overlay_loader_commit_published(prepared), 0);
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 0);
    EXPECT_GE(witness().blocked_admissions, 1u);
    EXPECT_EQ(witness().loaded_units, 0u);
    overlay_loader_tier_release(1);
    EXPECT_EQ(call(), 1);
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 1);
}

TEST_F(OverlayDispatch, TierHoldsNestAcrossHolders) {
    struct Case {
        int native_before;
    };
    for (const Case c : {Case{1}, Case{0}}) {
        SCOPED_TRACE(c.native_before);
        init();
        overlay_loader_set_native_exec(c.native_before);
        EXPECT_EQ(overlay_loader_tier_hold(-1), 0);
        EXPECT_EQ(overlay_loader_tier_hold(2), 0);
        overlay_loader_tier_release(1);  // no hold: ignored
        EXPECT_EQ(overlay_loader_load_frozen(), 0);
        ASSERT_EQ(overlay_loader_tier_hold(0), 1);
        ASSERT_EQ(overlay_loader_tier_hold(1), 1);
        ASSERT_EQ(overlay_loader_tier_hold(0), 1);
        overlay_loader_tier_release(0);
        overlay_loader_tier_release(0);
        EXPECT_EQ(overlay_loader_load_frozen(), 1) << "netplay still holds";
        EXPECT_EQ(overlay_loader_get_native_exec(), 0);
        EXPECT_EQ(witness().intervals, 1u) << "one interval for both holders";
        overlay_loader_tier_release(1);
        EXPECT_EQ(overlay_loader_load_frozen(), 0);
        EXPECT_EQ(overlay_loader_get_native_exec(), c.native_before);
        ASSERT_EQ(overlay_loader_tier_hold(1), 1);
        EXPECT_EQ(witness().intervals, 2u);
        overlay_loader_tier_release(1);
    }
}

// Switching native execution on is refused under a hold; lifting the freeze is counted but obeyed.
TEST_F(OverlayDispatch, FlagChangesUnderAHoldAreCounted) {
    init();
    overlay_loader_set_load_freeze(1);
    ASSERT_EQ(overlay_loader_tier_hold(0), 1);
    overlay_loader_set_native_exec(1);
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    overlay_loader_set_load_freeze(0);
    EXPECT_EQ(witness().blocked_flag_changes, 2u);
    overlay_loader_tier_release(0);
    EXPECT_EQ(overlay_loader_load_frozen(), 0) << "the freeze followed the request";
    EXPECT_EQ(overlay_loader_get_native_exec(), 1);
}

// Native execution switched on behind the hold's back is a violation, kept with the dispatch
// target that found it; the record is filled only up to the caller's size.
TEST_F(OverlayDispatch, WitnessKeepsTheFirstViolation) {
    add_unit("00010000_00000001.so");
    init();
    ASSERT_EQ(overlay_loader_tier_hold(0), 1);
    overlay_registry_set_native_exec(1);
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(call(0x80030000u), 0);
    OverlayTierWitness w = witness();
    EXPECT_EQ(w.violation_bits, uint32_t(OVERLAY_TIER_VIOLATION_NATIVE));
    EXPECT_EQ(w.first_violation_address, kPhys);
    EXPECT_EQ(w.native_exec, 1u);

    unsigned char bytes[sizeof(OverlayTierWitness)];
    std::memset(bytes, 0xAA, sizeof bytes);
    overlay_loader_tier_witness(bytes, 8);
    EXPECT_EQ(bytes[0], 1u) << "replay holds";
    EXPECT_EQ(bytes[8], 0xAAu) << "nothing past the given size";
    overlay_loader_tier_release(0);
}

// The start-up switches as the loader reads them; each message replaces the one before, so the
// last switch applied is the one readable.
TEST_F(OverlayDispatch, StartUpSwitches) {
    struct Case {
        const char* name;
        const char* value;
        const char* message;
        int native_exec;
        int blocks;
        int irq_on;
        int rate;
    };
    const Case cases[] = {
        {"PSX_NATIVE_BLOCK", "0x80010000, 0x80010000\t0300000,0", "PSX_NATIVE_BLOCK seeded 2 native-block entries from "
                                                                  "'0x80010000, 0x80010000\t0300000,0'",
         1, 2, 0, 0},
        {"PSX_NATIVE_BLOCK", "x 0xA0010000", "PSX_NATIVE_BLOCK seeded 1 native-block entry from 'x 0xA0010000'", 1, 1, 0, 0},
        {"PSX_NATIVE_BLOCK", "", "", 1, 0, 0, 0},
        {"PSX_OVERLAY_NATIVE_OFF", "1", "PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot", 0, 0, 0, 0},
        {"PSX_OVERLAY_NATIVE_OFF", "0", "", 1, 0, 0, 0},
        {"PSX_OVERLAY_IRQ_SUPPRESS", "yes", "PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot", 1, 0,
         1, 0},
        {"PSX_OVERLAY_IRQ_RATELIMIT", "0x10", "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 16 call(s)", 1, 0,
         1, 16},
        {"PSX_OVERLAY_IRQ_RATELIMIT", "0", "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 1 call(s)", 1, 0, 1,
         1},
        {"PSX_OVERLAY_IRQ_BUDGET", "0x200", "PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every 512 guest cycle(s)", 1,
         0, 0, 0},
        {"PSX_OVERLAY_IRQ_NO_CDROM", "1", "PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed", 1, 0,
         0, 0},
        {"PSX_OVERLAY_IRQ_NO_CDROM", "0", "", 1, 0, 0, 0},
        {"PSX_OVERLAY_IRQ_DEFER_CDROM", "1", "PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred", 1, 0,
         0, 0},
        {"PSX_OVERLAY_IRQ_POST_PUMP", "1", "PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled", 1, 0,
         0, 0},
        {"PSX_OVERLAY_DIFF", "1", "PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        {
            testsupport::ScopedEnv env(c.name, c.value);
            init();
        }
        EXPECT_EQ(last_msg(), c.message);
        EXPECT_EQ(overlay_loader_get_native_exec(), c.native_exec);
        uint32_t blocks[4] = {};
        EXPECT_EQ(overlay_loader_native_block_list(blocks, 4, nullptr), c.blocks);
        if (c.blocks > 0) {
            EXPECT_EQ(blocks[0], kPhys) << "kept as a physical address";
        }
        int on = -1;
        int rate = -1;
        uint64_t held_back = 0;
        overlay_loader_get_irq_suppress(&on, &rate, &held_back);
        EXPECT_EQ(on, c.irq_on);
        EXPECT_EQ(rate, c.rate);
    }
    testsupport::ScopedEnv both("PSX_OVERLAY_IRQ_SUPPRESS", "1");
    testsupport::ScopedEnv rate("PSX_OVERLAY_IRQ_RATELIMIT", "8");
    init();
    int on = -1;
    int limit = -1;
    uint64_t held_back = 0;
    overlay_loader_get_irq_suppress(&on, &limit, &held_back);
    EXPECT_EQ(limit, 0) << "suppression wins over the rate limit: every check held back";
}

// Lazy loads with the region floor at the unit's page, so the miss region is the unit's region.
class OverlayLazyChoice : public OverlayDispatch {
protected:
    // A unit in the tier's folder for the guest function; `second` adds an entry whose bytes are
    // not in RAM, so the unit is never complete.
    void add_tier_unit(const std::string& tier, const std::string& name, int add, bool second) {
        const fs::path folder = tag_folder(dir.path(), kTitle, tier, kHash);
        fs::create_directories(folder);
        ASSERT_TRUE(testsupport::write_text(folder / ".abi_00000025.ok", ""));
        std::vector<std::string> defines = {"FUNC_ADDR_HEX=80010000", "ADD=" + std::to_string(add)};
        std::string man = manifest_text(kEntry, sizeof kGuestCode, guest_code_crc());
        if (second) {
            defines.push_back("FUNC2_ADDR_HEX=80011000");
            man += manifest_text(0x80011000u, 12, 0x12345678u);
        }
        compile_unit(folder / (name + ".so"), defines);
        ASSERT_TRUE(testsupport::write_text(folder / (name + ".ranges"), man));
    }
};

// A unit made for the miss's region wins over a complete unit only with a higher tier; at the
// same tier the complete unit wins even when the region's unit is newer.
TEST_F(OverlayLazyChoice, RegionUnitAgainstCompleteUnit) {
    struct Case {
        const char* region_tier;
        const char* complete_tier;
        uint32_t v0;
    };
    for (const Case c : {Case{"gcc", "tcc", 42u}, Case{"tcc", "gcc", 43u}, Case{"gcc", "gcc", 43u}}) {
        SCOPED_TRACE(std::string(c.region_tier) + " " + c.complete_tier);
        fs::remove_all(dir.path() / kTitle);
        add_tier_unit(c.region_tier, "00010000_00000001", 1, true);
        add_tier_unit(c.complete_tier, "00030000_00000001", 2, false);
        const auto now = fs::file_time_type::clock::now();
        fs::last_write_time(tag_folder(dir.path(), kTitle, c.region_tier, kHash) / "00010000_00000001.so", now);
        fs::last_write_time(tag_folder(dir.path(), kTitle, c.complete_tier, kHash) / "00030000_00000001.so",
                            now - std::chrono::hours(1));
        init();
        ASSERT_EQ(call(), 1) << last_msg();
        EXPECT_EQ(cpu.r[2], c.v0);
        EXPECT_EQ(overlay_registry_stats()->loaded_units, 1);
    }
}

// A miss inside a unit's ranges but not at one of its entries loads the unit of that region; the
// region joins the recent lazy-miss regions until the next clear.
TEST_F(OverlayLazyChoice, RangePassLoadsTheUnitOfTheRegion) {
    struct Case {
        const char* name;
        int loaded;
    };
    for (const Case c : {Case{"00010000_00000001", 1}, Case{"00020000_00000001", 0}}) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path() / kTitle);
        add_tier_unit("gcc", c.name, 1, false);
        init();
        const hostspans::Recorder spans;
        EXPECT_EQ(call(kEntry + 4), 0) << "no function starts there";
        EXPECT_EQ(overlay_registry_stats()->loaded_units, c.loaded) << last_msg();
        // The lazy load is a host span with the missed address; a unit it loads, one inside it.
        std::vector<hostspans::Span> want;
        if (c.loaded != 0) want.push_back({PSX_HOST_SPAN_UNIT_LOAD, 1000, 0});
        want.push_back({PSX_HOST_SPAN_LAZY_LOAD, 1000, kPhys + 4});
        EXPECT_EQ(spans.spans(), want);
        int recent = -1;
        int count = -1;
        uint32_t regions[4] = {};
        overlay_loader_get_status(nullptr, nullptr, &recent, nullptr, 0, nullptr, 0, regions, 4, &count, nullptr, nullptr);
        EXPECT_EQ(recent, 1);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(regions[0], kPhys);
        overlay_loader_clear_lazy_miss();
        overlay_loader_get_status(nullptr, nullptr, &recent, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, nullptr, nullptr);
        EXPECT_EQ(recent, 0);
    }
}

// Every registered candidate is linked under each page its ranges touch; a stale one too.
TEST_F(OverlayLazyChoice, RegisteredCandidatesAreLinkedByPage) {
    add_tier_unit("gcc", "00010000_00000001", 1, true);
    init();
    EXPECT_EQ(overlay_loader_range_link_count(), 0);
    ASSERT_EQ(call(), 1);
    EXPECT_EQ(overlay_loader_range_link_count(), 2) << "two candidates, one page each";
    EXPECT_EQ(overlay_loader_range_index_overflow(), 0);
    init();
    EXPECT_EQ(overlay_loader_range_link_count(), 0) << "emptied at start-up";
}

// The ring lists native calls newest first; refusals by the native switch count as would-run.
TEST_F(OverlayDispatch, NativeCallRing) {
    add_unit("00010000_00000001.so");
    init();
    ASSERT_EQ(call(), 1);
    ASSERT_EQ(call(), 1);
    overlay_loader_set_native_exec(0);
    EXPECT_EQ(call(), 0);
    overlay_loader_set_native_exec(1);
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", unsigned(guest_code_crc()));
    const std::string record = std::string("{\"addr\":\"0x00010000\",\"crc\":\"") + crc + "\",\"frame\":0,\"seq\":";
    const std::string expected = "{\"native_exec\":1,\"calls_total\":2,\"would_run\":1,\"in_progress\":\"0x00000000\",\"recent\":[" +
                                 record + "2,\"returned\":1}," + record + "1,\"returned\":1}]}";
    std::vector<char> buffer(4096);
    EXPECT_EQ(overlay_loader_dump_native_ring(buffer.data(), int(buffer.size())), int(expected.size()));
    EXPECT_EQ(std::string(buffer.data()), expected);
    // A buffer too small for any record: the head and the closing only, cut at its size.
    char small[64];
    const int needed = overlay_loader_dump_native_ring(small, sizeof small);
    EXPECT_EQ(needed, int(expected.find("[") + 3));
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

TEST_F(OverlayDispatch, TierWitnessJson) {
    init();
    ASSERT_EQ(overlay_loader_tier_hold(1), 1);
    const std::string expected =
        "{\"schema\":\"overlay-tier-witness-v1\",\"source\":\"\",\"tree\":\"\",\"measurement\":\"run-1.a:b_c\","
        "\"holders\":{\"replay\":0,\"netplay\":1},\"native_exec\":0,\"load_frozen\":1,\"candidates\":0,\"dlls\":0,"
        "\"native_entries\":0,\"intervals\":1,\"admission_checks\":0,\"blocked_admissions\":0,\"dispatch_checks\":0,"
        "\"blocked_dispatches\":0,\"blocked_flag_changes\":0,"
        "\"begin\":{\"frame\":0,\"cycle\":CYCLE,\"candidates\":0,\"dlls\":0,\"native_entries\":0},"
        "\"end\":{\"frame\":0,\"cycle\":CYCLE,\"candidates\":0,\"dlls\":0,\"native_entries\":0},"
        "\"violations\":0,\"first_violation\":{\"frame\":0,\"cycle\":0,\"pc\":0},\"overflow\":0}";
    std::string want = expected;
    const std::string cycle = std::to_string(psx_get_cycle_count());
    for (size_t at; (at = want.find("CYCLE")) != std::string::npos;) want.replace(at, 5, cycle);
    char buffer[1024];
    {
        testsupport::ScopedEnv id("PSX_TIER_WITNESS_ID", "run-1.a:b_c");
        ASSERT_EQ(overlay_loader_tier_witness_json(buffer, sizeof buffer), int(want.size()));
        EXPECT_EQ(std::string(buffer), want);
        std::vector<char> exact(want.size() + 1);
        EXPECT_EQ(overlay_loader_tier_witness_json(exact.data(), int(exact.size())), int(want.size()));
        EXPECT_EQ(overlay_loader_tier_witness_json(exact.data(), int(exact.size()) - 1), 0) << "one byte short";
        EXPECT_EQ(exact[0], '\0');
        EXPECT_EQ(overlay_loader_tier_witness_json(nullptr, 100), 0);
        EXPECT_EQ(overlay_loader_tier_witness_json(buffer, 0), 0);
    }
    struct Case {
        std::string id;
        std::string measurement;
    };
    for (const Case& c : {Case{std::string(96, 'x'), std::string(96, 'x')}, Case{std::string(97, 'x'), ""},
                          Case{"two words", ""}, Case{"a/b", ""}}) {
        testsupport::ScopedEnv id("PSX_TIER_WITNESS_ID", c.id.c_str());
        ASSERT_GT(overlay_loader_tier_witness_json(buffer, sizeof buffer), 0);
        EXPECT_NE(std::string(buffer).find("\"measurement\":\"" + c.measurement + "\","), std::string::npos) << c.id;
    }
    overlay_loader_tier_release(1);
}

// Units for the game's own text (below the floor) that the game rewrote: loads and take-outs are
// limited per page, after which the page stays with the interpreter.
class OverlayModifiedText : public OverlayDispatch {
protected:
    void SetUp() override {
        OverlayDispatch::SetUp();
        g_overlay_region_floor = 0x20000u;
        static const uint8_t zeros[0x10000] = {};
        dirty_ram_register_text_image(kPhys, zeros, sizeof zeros);
        ASSERT_EQ(dirty_ram_is_dirty(kPhys), 0);
        dirty_ram_text_note_store(kPhys, 4, kGuestCode[0]);  // the game rewrote its text
        add_unit("00010000_00000001.so");
    }
    void TearDown() override {
        dirty_ram_text_reset_bitmaps();
        OverlayDispatch::TearDown();
    }
    void change_code() {
        const uint32_t other = 0x24820002u;
        std::memcpy(g_psx_ram + kPhys, &other, 4);
        overlay_watch_note_write(kPhys, 4);
    }
};

TEST_F(OverlayModifiedText, UnwrittenTextIsNotLookedUp) {
    dirty_ram_text_reset_bitmaps();
    init();
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 3);
    EXPECT_EQ(overlay_registry_stats()->loaded_units, 0);
}

TEST_F(OverlayModifiedText, PageTakenOut32TimesStaysInterpreted) {
    init();
    for (int i = 0; i < 32; ++i) {
        put_code();
        ASSERT_EQ(call(), 1) << i;
        change_code();
        ASSERT_EQ(call(), 0);
        ASSERT_EQ(overlay_registry_stats()->last_miss_reason, 2);
    }
    uint64_t loads = 0;
    uint64_t events = 0;
    uint32_t saturated = 0;
    uint32_t threshold = 0;
    overlay_loader_get_modified_text(&loads, &events, &saturated, &threshold);
    EXPECT_EQ(loads, 1u);
    EXPECT_EQ(events, 32u);
    EXPECT_EQ(saturated, 1u);
    EXPECT_EQ(threshold, 32u);
    put_code();
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 9);
}

TEST_F(OverlayModifiedText, LoadLimitSetting) {
    struct Case {
        const char* value;
        uint32_t limit;
    };
    for (const Case c : {Case{"255", 255u}, Case{"256", 8u}, Case{"0", 8u}, Case{"0x10", 8u}, Case{"", 8u}}) {
        testsupport::ScopedEnv limit("PSX_OVERLAY_MODTEXT_LOAD_LIMIT", c.value);
        init();
        uint32_t limit_now = 0;
        overlay_loader_get_modified_text_loads(nullptr, nullptr, &limit_now);
        EXPECT_EQ(limit_now, c.limit) << c.value;
    }
}

TEST_F(OverlayModifiedText, LoadLimitReached) {
    testsupport::ScopedEnv limit("PSX_OVERLAY_MODTEXT_LOAD_LIMIT", "1");
    init();
    ASSERT_EQ(call(), 1);
    uint64_t zero = 1;
    uint64_t reached = 0;
    uint32_t limit_now = 0;
    overlay_loader_get_modified_text_loads(&zero, &reached, &limit_now);
    EXPECT_EQ(zero, 0u);
    EXPECT_EQ(reached, 1u);
    EXPECT_EQ(limit_now, 1u);
    change_code();
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 10);
    put_code();
    EXPECT_EQ(call(), 1) << "a loaded unit still runs";
}

// With the performance diagnostics on, each sampling answers the hottest function since the last.
TEST_F(OverlayDispatch, HotNativeSampling) {
    add_unit("00010000_00000001.so");
    struct Case {
        const char* perf;
        uint32_t entry;
        uint64_t calls;
    };
    for (const Case c : {Case{"1", kPhys, 3u}, Case{"0", 0u, 0u}}) {
        testsupport::ScopedEnv perf("PSX_RUNTIME_PERF_DIAG", c.perf);
        init();
        for (int i = 0; i < 3; ++i) ASSERT_EQ(call(), 1);
        uint32_t entry = 7;
        uint64_t calls = 7;
        overlay_loader_take_hot_native(&entry, &calls);
        EXPECT_EQ(entry, c.entry) << c.perf;
        EXPECT_EQ(calls, c.calls);
        overlay_loader_take_hot_native(&entry, &calls);
        EXPECT_EQ(entry, 0u) << "no calls since the last sampling";
        EXPECT_EQ(calls, 0u);
    }
}

}  // namespace overlay_dispatch_test

namespace overlay_dispatch_test {

// Range mode, switched on from outside: a target inside a unit's ranges runs that unit from there.
class OverlayRangeMode : public OverlayDispatch {
protected:
    void SetUp() override {
        OverlayDispatch::SetUp();
        add_unit("00010000_00000001.so");
        init();
        ASSERT_EQ(call(), 1) << "loaded through its entry";
    }
    void TearDown() override {
        g_psx_cps_mode = 0;
        overlay_loader_cps_probe_set(0);
        OverlayDispatch::TearDown();
    }
};

TEST_F(OverlayRangeMode, TargetInsideTheRangesRunsTheUnit) {
    EXPECT_EQ(call(kEntry + 4), 0) << "range mode off";
    g_psx_cps_mode = 1;
    EXPECT_EQ(call(kEntry + 4), 0) << "the miss is remembered until something changes";
    overlay_loader_clear_lazy_miss();
    ASSERT_EQ(call(kEntry + 4), 1);
    EXPECT_EQ(cpu.r[2], 42u);
    char ring[4096];
    overlay_loader_dump_native_ring(ring, sizeof ring);
    EXPECT_NE(std::string(ring).find("\"addr\":\"0x00010004\""), std::string::npos) << "the ring records the target: " << ring;
    EXPECT_EQ(overlay_find_by_range(0x80000000u, kPhys + 8), 0);
    EXPECT_EQ(overlay_find_by_range(0x80000000u, kPhys + 12), -1) << "past the range";
    EXPECT_EQ(overlay_find_by_range(0xA0000000u, kPhys + 4), -1) << "another segment";
    EXPECT_EQ(overlay_find_by_range(0x80000000u, 0x800000u), -1) << "beyond RAM";
    EXPECT_EQ(call(0xA0010004u), 0);

    // The block list holds the target back, not the unit's entry.
    overlay_loader_native_block_add(kEntry + 4);
    EXPECT_EQ(call(kEntry + 4), 0);
    EXPECT_EQ(overlay_registry_stats()->last_miss_reason, 5);
    EXPECT_EQ(call(), 1);
    overlay_loader_native_block_clear();

    const uint32_t other = 0x24820002u;
    std::memcpy(g_psx_ram + kPhys + 8, &other, 4);
    overlay_watch_note_write(kPhys + 8, 4);
    EXPECT_EQ(call(kEntry + 4), 0) << "changed bytes";
    EXPECT_EQ(overlay_find_by_range(0x80000000u, kPhys + 4), -1) << "a remembered answer is checked again";
}

TEST_F(OverlayRangeMode, Probe) {
    struct Probe {
        uint32_t address;
        uint64_t calls;
        uint32_t entry;
        int ci, ranges, covering, validated, outcome;
    };
    const auto read = [] {
        Probe p{};
        overlay_loader_cps_probe_get(&p.address, &p.calls, &p.entry, &p.ci, &p.ranges, &p.covering, &p.validated, &p.outcome);
        return p;
    };
    overlay_loader_cps_probe_set(kEntry + 4);
    Probe p = read();
    EXPECT_EQ(p.address, kPhys + 4);
    EXPECT_EQ(p.calls, 0u);
    EXPECT_EQ(p.ci, -2);
    EXPECT_EQ(p.ranges, -1);
    EXPECT_EQ(p.validated, -1);
    EXPECT_EQ(p.outcome, -1);

    g_psx_cps_mode = 1;
    const struct {
        const char* label;
        uint32_t target;
        int native_exec;
        int ci, covering, validated, outcome;
    } cases[] = {
        {"runs", kEntry + 4, 1, 0, 1, 1, 2},
        {"native execution off", kEntry + 4, 0, 0, 1, 1, 4},
        {"nothing covers it", 0x80030000u, 1, -1, 0, -1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        overlay_loader_cps_probe_set(c.target);
        overlay_loader_set_native_exec(c.native_exec);
        call(c.target);
        overlay_loader_set_native_exec(1);
        p = read();
        EXPECT_EQ(p.calls, 1u);
        EXPECT_EQ(p.ci, c.ci);
        EXPECT_EQ(p.entry, c.ci >= 0 ? kPhys : 0u);
        EXPECT_EQ(p.ranges, c.ci >= 0 ? 1 : -1);
        EXPECT_EQ(p.covering, c.covering);
        EXPECT_EQ(p.validated, c.validated);
        EXPECT_EQ(p.outcome, c.outcome);
    }
}

}  // namespace overlay_dispatch_test
