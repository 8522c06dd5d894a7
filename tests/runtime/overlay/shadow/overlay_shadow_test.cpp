// Shadow comparison of native overlay units against the interpreter: a faithful unit is compared
// 32 times and then runs natively, a unit that leaves a different v0 is recorded and barred, and
// the record limits, the diff address and the JSON dumps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/exceptions/exception.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/diag/overlay_fingerprint.h"
#include "runtime/overlay/overlay_registry.h"
#include "runtime/overlay/shadow/overlay_shadow.h"
#include "support/files.h"
#include "support/scratch_dir.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "tests/runtime/overlay_unit_fixture.h"

namespace overlay_shadow_test {

namespace fs = std::filesystem;
using namespace overlayunit;

namespace {

constexpr uint32_t kReturn = 0x80020000u;
constexpr uint32_t kHash = 0x00C0FFEEu;
const char* const kTitle = "SLUS_00003";

uint64_t misses(int reason) {
    const OverlayRegistryStats* st = overlay_registry_stats();
    return st->misses[0][reason] + st->misses[1][reason];
}

std::string dump() {
    std::vector<char> text(256 * 1024);
    overlay_loader_dump_shadow(text.data(), int(text.size()));
    return text.data();
}

}  // namespace

class OverlayShadow : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        dirty_ram_dispatch_reset_for_test();
        saved_floor_ = g_overlay_region_floor;
        g_overlay_region_floor = kPhys;
        std::memcpy(g_psx_ram + kPhys, kGuestCode, sizeof kGuestCode);
        overlay_watch_note_write(kPhys, sizeof kGuestCode);
        overlayunit::make_ready_unit_folder(gcc());
    }
    void TearDown() override {
        overlay_loader_init("", "", 0);
        overlay_loader_set_native_exec(1);
        g_overlay_region_floor = saved_floor_;
    }
    fs::path gcc() const { return tag_folder(dir.path(), kTitle, "gcc", kHash); }
    // A unit for the guest function that adds `add` to a0; diff mode on.
    void start(int add) {
        const fs::path unit = gcc() / "00010000_00000001.so";
        // Three instructions charge what the interpreter charges for them.
        compile_unit(unit, {"FUNC_ADDR_HEX=80010000", "ADD=" + std::to_string(add), "CYCLES=3"});
        ASSERT_TRUE(testsupport::write_text(gcc() / "00010000_00000001.ranges", manifest_text(kEntry, sizeof kGuestCode, guest_code_crc())));
        overlay_loader_init(dir.path().c_str(), kTitle, kHash);
        overlay_loader_set_diff_mode(1);
    }
    int call(uint32_t a0 = 41) {
        cpu = CPUState{};
        cpu.read_fudge = 32;  // no load register before or in flight
        cpu.ld_which = 32;
        cpu.r[4] = a0;
        cpu.r[31] = kReturn;
        return overlay_loader_dispatch(&cpu, kEntry);
    }
    uint64_t calls() {
        uint64_t n = 0;
        overlay_loader_get_shadow_summary(&n, nullptr, nullptr);
        return n;
    }
    testsupport::ScratchDir dir{"overlay_shadow"};
    CPUState cpu{};
    uint32_t saved_floor_ = 0;
};

TEST_F(OverlayShadow, FaithfulUnitIsComparedThirtyTwoTimesThenRunsNatively) {
    start(1);
    for (int i = 0; i < 32; ++i) {
        ASSERT_EQ(call(uint32_t(i)), 1) << i << dump();
        EXPECT_EQ(cpu.r[2], uint32_t(i) + 1);
        EXPECT_EQ(cpu.pc, kReturn);
    }
    EXPECT_EQ(calls(), 32u);
    EXPECT_EQ(overlay_registry_stats()->native_calls, 0u) << "the interpreter's result was kept";
    uint64_t divergences = 1;
    overlay_loader_get_shadow_summary(nullptr, &divergences, nullptr);
    EXPECT_EQ(divergences, 0u) << dump();
    ASSERT_EQ(call(100), 1);
    EXPECT_EQ(cpu.r[2], 101u);
    EXPECT_EQ(calls(), 32u);
    EXPECT_EQ(overlay_registry_stats()->native_calls, 1u);
    char candidates[1024];
    overlay_loader_dump_candidates(candidates, sizeof candidates);
    EXPECT_NE(std::string(candidates).find("\"dll\":0,\"diff_passes\":32}]"), std::string::npos) << candidates;
    // The list stops while fewer than 160 characters are left, so the text always closes.
    char small[100];
    EXPECT_EQ(overlay_loader_dump_candidates(small, sizeof small), 2);
    EXPECT_STREQ(small, "[]");
}

TEST_F(OverlayShadow, WrongV0IsKindTwoAndTheCandidateIsBarred) {
    start(2);
    ASSERT_EQ(call(41), 1);
    EXPECT_EQ(cpu.r[2], 42u) << "the game keeps the interpreter's result";
    uint64_t divergences = 0;
    uint32_t first = 0;
    overlay_loader_get_shadow_summary(nullptr, &divergences, &first);
    EXPECT_EQ(divergences, 1u);
    EXPECT_EQ(first, kPhys);
    const std::string text = dump();
    EXPECT_NE(text.find("\"divergences\":1,"), std::string::npos) << text;
    EXPECT_NE(text.find("{\"seq\":1,\"addr\":\"0x00010000\",\"kind\":2,\"index\":2,\"reg\":2,\"reg_native\":\"0x0000002B\","
                        "\"reg_interp\":\"0x0000002A\",\"hi\":0,\"lo\":0,\"ram_off\":-1,"),
              std::string::npos)
        << text;
    char detail[8192];
    overlay_loader_dump_shadow_detail(detail, sizeof detail);
    EXPECT_STREQ(detail,
                 "{\"captured\":1,\"addr\":\"0x00010000\",\"regs\":[{\"r\":2,\"name\":\"v0\",\"native\":\"0x0000002B\","
                 "\"interp\":\"0x0000002A\"}],\"hi\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"},"
                 "\"lo\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"}}");
    // Barred: interpreted from now on with reason 4, never shadowed again.
    EXPECT_EQ(call(41), 0);
    EXPECT_EQ(misses(4), 1u);
    EXPECT_EQ(calls(), 1u);
    char candidates[1024];
    overlay_loader_dump_candidates_at(kEntry, candidates, sizeof candidates);
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", guest_code_crc());
    EXPECT_EQ(std::string(candidates).rfind("[{\"index\":0,\"addr\":\"0x00010000\",\"seg\":\"0x80000000\",\"state\":0,"
                                            "\"nranges\":1,\"crc\":\"" + std::string(crc) + "\",\"live\":\"" + crc + "\",\"match\":1,", 0),
              0u)
        << candidates;
    EXPECT_NE(std::string(candidates).find("\"diff_passes\":0,\"device_touch\":1}]"), std::string::npos) << candidates;
    EXPECT_EQ(overlay_loader_dump_candidates_at(0x80030000u, candidates, sizeof candidates), 2);
}

TEST_F(OverlayShadow, RecordsStopAtSixteenPerAddress) {
    start(2);
    // A diff address keeps the candidate selected; clearing the bar lets it be compared again.
    overlay_shadow_set_address(kEntry);
    for (int i = 0; i < 17; ++i) {
        ASSERT_EQ(call(), 1);
        const_cast<OverlayCandidate*>(overlay_registry_candidate(0))->device_touch = 0;
    }
    uint64_t divergences = 0;
    overlay_loader_get_shadow_summary(nullptr, &divergences, nullptr);
    EXPECT_EQ(divergences, 17u);
    const std::string text = dump();
    size_t records = 0;
    for (size_t at = text.find("\"kind\":2"); at != std::string::npos; at = text.find("\"kind\":2", at + 1)) ++records;
    EXPECT_EQ(records, 16u);
}

TEST_F(OverlayShadow, Selection) {
    start(1);
    overlay_loader_set_diff_mode(0);
    ASSERT_EQ(call(), 1) << "the unit is loaded";
    OverlayCandidate c{};
    c.entry = 0x00030000u;
    c.range_count = 1;
    c.range_start[0] = 0x00030000u;
    c.range_len[0] = 0x100;
    struct Case {
        uint32_t address;
        int selected;
    };
    for (const Case k : {Case{0, 1}, Case{0x80030000u, 1}, Case{0x00030080u, 1}, Case{0x00030100u, 0},
                         Case{kEntry, 0}}) {
        overlay_shadow_set_address(k.address);
        EXPECT_EQ(cand_selected_for_diff(&c), k.selected) << std::hex << k.address;
    }
    // A candidate entered at the address whose range overlaps this one's.
    c.range_start[0] = kPhys + 4;
    overlay_shadow_set_address(kEntry);
    EXPECT_EQ(cand_selected_for_diff(&c), 1);
}

TEST_F(OverlayShadow, InsideExceptionDeliveryTheCallIsInterpreted) {
    start(1);
    g_psx_in_exception = 1;
    const int ran = call();
    g_psx_in_exception = 0;
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(misses(6), 1u);
    EXPECT_EQ(calls(), 0u);
    EXPECT_NE(dump().find("\"interior_gated\":1,"), std::string::npos);
}

TEST_F(OverlayShadow, DiffModeOffRunsNativelyAtOnce) {
    start(1);
    overlay_loader_set_diff_mode(0);
    ASSERT_EQ(call(), 1);
    EXPECT_EQ(calls(), 0u);
    EXPECT_EQ(overlay_registry_stats()->native_calls, 1u);
    EXPECT_NE(dump().find("\"diff_mode\":0,"), std::string::npos);
}

TEST_F(OverlayShadow, FingerprintSwitch) {
    struct Case {
        const char* value;
        int enabled;
    };
    for (const Case k : {Case{nullptr, 0}, Case{"", 0}, Case{"0", 0}, Case{"01", 0}, Case{"1", 1}, Case{"yes", 1}}) {
        testsupport::ScopedEnv env("PSX_OVERLAY_FP_LOG", k.value);
        overlay_fp_reset();
        EXPECT_EQ(overlay_fp_enabled(), k.enabled) << (k.value ? k.value : "unset");
    }
    overlay_fp_reset();
}

// The dispatcher logs a native run with flag 1 and an interpreted one with flag 0; the file holds
// both, oldest first, with the CRC of r1..r31, hi and lo on each side.
TEST_F(OverlayShadow, FingerprintFileOfDispatches) {
    testsupport::ScopedEnv env("PSX_OVERLAY_FP_LOG", "1");
    overlay_fp_reset();
    start(1);
    overlay_loader_set_diff_mode(0);
    cpu = CPUState{};
    cpu.r[4] = 41;
    cpu.r[31] = kReturn;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kEntry, kReturn), 1);
    EXPECT_EQ(overlay_registry_stats()->native_calls, 1u);
    overlay_loader_set_native_exec(0);
    cpu.pc = 0;
    cpu.r[4] = 7;
    ASSERT_EQ(dirty_ram_dispatch(&cpu, kEntry, kReturn), 1);
    EXPECT_EQ(cpu.r[2], 8u);

    const fs::path file = dir.path() / "fp.json";
    ASSERT_EQ(overlay_loader_write_fp_file(file.c_str()), 2);
    const std::string text = testsupport::read_text(file);
    CPUState entry{};
    entry.r[4] = 41;
    entry.r[31] = kReturn;
    EXPECT_EQ(text.rfind("[{\"seq\":0,\"cycle\":", 0), 0u) << text;
    char crc[64];
    std::snprintf(crc, sizeof crc, "\"addr\":\"0x00010000\",\"in\":\"0x%08X\",", overlay_regs_crc(&entry));
    EXPECT_NE(text.find(crc), std::string::npos) << text;
    EXPECT_NE(text.find("\"native\":1,\"in_regs\":[\"0x00000000\",\"0x00000000\",\"0x00000000\",\"0x00000000\",\"0x00000029\","),
              std::string::npos);
    EXPECT_NE(text.find("]},\n{\"seq\":1,"), std::string::npos);
    EXPECT_NE(text.find("\"native\":0,"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 4), "]}]\n");
    EXPECT_EQ(overlay_loader_write_fp_file((dir.path() / "missing" / "fp.json").c_str()), -1);
    overlay_fp_reset();
}

// Calls from interpreted code run a unit only for a target the loader knows, in a segment it
// serves, while native execution is on; a native run is fingerprinted with flag 1.
TEST_F(OverlayShadow, CallNativeFromInterpretedCode) {
    testsupport::ScopedEnv env("PSX_OVERLAY_FP_LOG", "1");
    overlay_fp_reset();
    start(1);
    overlay_loader_set_diff_mode(0);
    struct Case {
        const char* name;
        uint32_t target;
        int native_exec;
        int ran;
    };
    const Case cases[] = {
        {"native execution off", kEntry, 0, 0},
        {"KSEG2 target", 0xC0000000u | kPhys, 1, 0},
        {"no candidate or lazy record", kEntry + 0x100, 1, 0},
        {"KUSEG alias of a KSEG0 entry", kPhys, 1, 0},
        {"lazy record entered there", kEntry, 1, 1},
        {"indexed candidate", kEntry, 1, 1},
    };
    uint64_t native = 0;
    for (const Case& c : cases) {
        overlay_loader_set_native_exec(c.native_exec);
        const uint64_t missed = misses(1) + misses(3) + misses(5);
        cpu = CPUState{};
        cpu.r[4] = 41;
        cpu.r[31] = kReturn;
        EXPECT_EQ(overlay_loader_call_native(&cpu, c.target), c.ran) << c.name;
        native += uint64_t(c.ran);
        EXPECT_EQ(overlay_registry_stats()->native_calls, native) << c.name;
        if (c.ran) {
            EXPECT_EQ(cpu.r[2], 42u) << c.name;
        } else if (c.native_exec) {
            EXPECT_EQ(misses(1) + misses(3) + misses(5), missed) << c.name << ": not dispatched";
        }
    }
    const fs::path file = dir.path() / "fp.json";
    ASSERT_EQ(overlay_loader_write_fp_file(file.c_str()), 2);
    EXPECT_EQ(testsupport::read_text(file).find("\"native\":0"), std::string::npos);
    overlay_fp_reset();
}

TEST_F(OverlayShadow, UnitDeferSwitch) {
    // Read once per process: only the values a test can check before the first read.
    const char* value = std::getenv("PSX_OVERLAY_UNIT_DEFER");
    const bool off = value != nullptr && (value[0] == '0' || value[0] == 'n' || value[0] == 'N');
    EXPECT_EQ(overlay_unit_defer_enabled(), off ? 0 : 1);
}

// The lazy records entered at an address, before and after their unit is loaded.
TEST_F(OverlayShadow, LazyRecordsAtAnAddress) {
    start(1);
    overlay_loader_set_diff_mode(0);
    std::vector<char> text(64 * 1024);
    char record[512];
    const auto expect = [&](int loaded) {
        std::snprintf(record, sizeof record,
                      "{\"recovered_region\":\"0x00010000\",\"entries\":[{\"li\":0,\"ci\":0,\"region\":\"0x00010000\","
                      "\"entry\":\"0x80010000\",\"file\":\"00010000_00000001.so\",\"funcs\":1,\"indexed\":1,\"loaded\":%d,"
                      "\"crc\":\"0x%08X\",\"live\":\"0x%08X\",\"match\":1,\"contains\":1}]}",
                      loaded, guest_code_crc(), guest_code_crc());
        return std::string(record);
    };
    const int n = overlay_loader_dump_lazy_at(kEntry, text.data(), int(text.size()));
    EXPECT_EQ(std::string(text.data()), expect(0));
    EXPECT_EQ(n, int(std::strlen(text.data())));
    // The KUSEG form of the address finds the same record; its physical entry is the same.
    overlay_loader_dump_lazy_at(kPhys, text.data(), int(text.size()));
    EXPECT_NE(std::string(text.data()).find("\"entry\":\"0x80010000\""), std::string::npos) << text.data();
    ASSERT_EQ(call(), 1);
    overlay_loader_dump_lazy_at(kEntry, text.data(), int(text.size()));
    EXPECT_EQ(std::string(text.data()), expect(1));
    overlay_loader_dump_lazy_at(kEntry + 8, text.data(), int(text.size()));
    EXPECT_EQ(std::string(text.data()), "{\"recovered_region\":\"0x00010000\",\"entries\":[]}");
    // A buffer too small for a record: the list is left out, the text closed, the full length told.
    char small[64];
    EXPECT_EQ(overlay_loader_dump_lazy_at(kEntry, small, sizeof small), 46);
    EXPECT_STREQ(small, "{\"recovered_region\":\"0x00010000\",\"entries\":[]}");
}

}  // namespace overlay_shadow_test
