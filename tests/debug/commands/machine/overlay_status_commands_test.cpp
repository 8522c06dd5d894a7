// Overlay loader diagnostics and autocompile commands over the loader's and compiler's stand-ins:
// the status object with escaped texts, the dumps, the probe, the files and the compile status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/output_folders.h"
#include "frontend/program_runner.h"
#include "runtime/coherence/autocompile.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/overlay/overlay_registry.h"
#include "support/files.h"
#include "support/scratch_dir.h"

namespace overlay_status_commands_test {

namespace {

class DebugOverlayStatus : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        clear_bitmap();
    }
    void TearDown() override {
        clear_bitmap();
        overlay_loader_init("", "", 0);
        overlay_loader_set_diff_mode(0);
        overlay_loader_set_native_exec(1);
        overlay_loader_cps_probe_set(0);
        overlay_autocapture_set_enabled(0);
        autocompile_reset_for_test();
        debug_set_output_folders("", "");
        reset_debug_commands();
    }
    static void clear_bitmap() {
        const uint32_t none[64] = {};
        dirty_ram_set_bitmap_words(none, 64);
    }
};

std::string field(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return "<missing>";
    const size_t from = at + key.size() + 3;
    return reply.substr(from, reply.find_first_of(",}]", from) - from);
}

TEST_F(DebugOverlayStatus, LoaderStatusEscapesItsTexts) {
    overlay_loader_init("/cache/\"ovl\"\\dir", "SLUS_\"01\"", 0);
    const std::string status = run_debug_request(R"({"cmd":"overlay_loader_status","id":5})");
    EXPECT_EQ(status.rfind("{\"id\":5,\"ok\":true,\"active\":1,\"registered\":0,\"regions_checked\":0,\"last_crc\":\"0x00000000\","
                           "\"file_found\":0,\"cache_dir\":\"/cache/\\\"ovl\\\"\\\\dir\",\"game_id\":\"SLUS_\\\"01\\\"\",\"last_msg\":\"\","
                           "\"regions\":0,\"loads\":0,",
                           0),
              0u)
        << status;
    EXPECT_EQ(status.find("\"checked\":"), std::string::npos) << "no checked address";
    for (const char* key : {"r0_valid", "gen_fastpath", "segment_native", "irq_need_defer", "irq_skip_nested", "ci_skip_unit",
                            "ci_enter", "call_unit_depth", "image_warm_loaded", "image_warm_pending"}) {
        EXPECT_NE(field(status, key), "<missing>") << key;
    }
    EXPECT_EQ(status.substr(status.size() - 3), "0}\n");
}

// The miss reasons and the stale-cache complaint reach the status reply.
// The status carries the nesting, block-list hits, rehash counts and load timing, and, asked with
// a region and its CRC, whether the cache holds that unit matching RAM.
TEST_F(DebugOverlayStatus, LoaderStatusShowsNestingRehashesAndACachedRegion) {
    overlay_loader_init("", "SLUS_00001", 0);
    overlay_loader_set_native_nesting(2, 0x00180000u);
    const std::string status =
        run_debug_request(R"({"cmd":"overlay_loader_status","id":6,"region":"00180000","crc":"0000ABCD"})");
    overlay_loader_set_native_nesting(0, 0);
    EXPECT_NE(status.find(",\"native_block_hits\":0,\"native_nesting\":2,\"native_inprogress\":\"0x00180000\","
                          "\"rehash_attempts\":0,\"rehash_mismatches\":0,\"load_timing\":[0,0,0],"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find(",\"cached_crc\":0,"), std::string::npos) << status;
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_loader_status","id":7})").find("cached_crc"), std::string::npos);
    EXPECT_NE(status.find(",\"taken_out_threshold\":32,\"modified_text_limit_reached\":0,\"modified_text_load_limit\":8,"),
              std::string::npos)
        << status;
    EXPECT_NE(status.find(",\"abi_tag\":37,\"codegen_ver\":19,\"backend_active\":\""), std::string::npos) << status;
    EXPECT_NE(status.find(",\"tier_witness\":{\"schema\":\"overlay-tier-witness-v1\","), std::string::npos) << status;
}

TEST_F(DebugOverlayStatus, LoaderStatusShowsMissReasonsAndTheStaleCache) {
    testsupport::ScratchDir dir{"overlay_status"};
    const std::filesystem::path other =
        dir.path() / "SLUS_00003" / "gcc" / overlay_loader_arch_abi() / "cg19_68ad6057_gc00000001_f0";
    std::filesystem::create_directories(other);
    ASSERT_TRUE(testsupport::write_text(other / "80010000_00000001.so", ""));
    overlay_loader_init(dir.path().c_str(), "SLUS_00003", 0);
    CPUState cpu{};
    EXPECT_EQ(overlay_loader_dispatch(&cpu, 0xC0010000u), 0);
    EXPECT_EQ(overlay_loader_dispatch(&cpu, 0xC0000100u), 0);
    const std::string status = run_debug_request(R"({"cmd":"overlay_loader_status","id":6})");
    EXPECT_NE(status.find("\"miss_reasons\":[0,0,0,1,0,0,0,0,0,0,0,0,0],\"kernel_miss_reasons\":[0,0,0,1,0,0,0,0,0,0,0,0,0]"),
              std::string::npos)
        << status;
    EXPECT_EQ(field(status, "dispatch_interp_fallback"), "2");
    EXPECT_NE(status.find("\"stale_cache_msg\":\"*** OVERLAY CACHE HASH MISMATCH: this build reads gcc/cg19_68ad6057_gc00000000_f0 "
                          "but shards exist under gcc/cg19_68ad6057_gc00000001_f0."),
              std::string::npos)
        << status;
}

TEST_F(DebugOverlayStatus, DumpsReflectTheLoaderSwitches) {
    overlay_loader_set_native_exec(0);
    overlay_loader_set_diff_mode(1);
    struct Case {
        const char* request;
        const char* reply;
    };
    const Case cases[] = {
        {R"({"cmd":"overlay_candidates","id":1})", "{\"id\":1,\"ok\":true,\"candidates\":[]}\n"},
        {R"({"cmd":"overlay_candidates","pc":"80100000"})", "{\"id\":0,\"ok\":true,\"candidates\":[]}\n"},
        {R"({"cmd":"overlay_native_ring","id":2})",
         "{\"id\":2,\"ok\":true,\"ring\":{\"native_exec\":0,\"calls_total\":0,\"would_run\":0,\"in_progress\":\"0x00000000\","
         "\"recent\":[]}}\n"},
        {R"({"cmd":"overlay_shadow_dump"})",
         "{\"id\":0,\"ok\":true,\"shadow\":{\"diff_mode\":1,\"shadow_calls\":0,\"divergences\":0,\"skipped_device\":0,"
         "\"interior_gated\":0,\"in_shadow\":0,\"native_exec\":0,\"escapes\":0,\"escapes_native\":0,\"records\":[]}}\n"},
        {R"({"cmd":"overlay_shadow_detail"})",
         "{\"id\":0,\"ok\":true,\"detail\":{\"captured\":0,\"addr\":\"0x00000000\",\"regs\":[],\"hi\":{\"native\":\"0x00000000\","
         "\"interp\":\"0x00000000\"},\"lo\":{\"native\":\"0x00000000\",\"interp\":\"0x00000000\"}}}\n"},
        {R"({"cmd":"overlay_capture_dump","id":3})", "{\"id\":3,\"ok\":true,\"capture_entries\":0}\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
}

// The lazy dump's region steps down over dirty pages to the overlay floor, or to page 16 below it.
TEST_F(DebugOverlayStatus, LazyCandidatesRecoverTheDirtyRegion) {
    uint32_t words[64] = {};
    for (uint32_t page : {0x97u, 0x98u, 0x99u, 0x9Au, 0x20u, 0x21u, 0x10u, 0x11u, 0x1u}) words[page / 32] |= 1u << (page % 32);
    dirty_ram_set_bitmap_words(words, 64);
    struct Case {
        const char* pc;
        const char* region;
    };
    const Case cases[] = {
        {"0x8009B010", "0x00098000"},  // stops at the floor though page 0x97 is dirty
        {"0x80022000", "0x00020000"},
        {"0x80012000", "0x00010000"},  // page 16 below the floor
        {"0x80002000", "0x00001000"},  // under 64 KiB: down to page 0
        {"0x800A5000", "0x000A5000"},  // the page below is clean
    };
    for (const Case& c : cases) {
        const std::string request = std::string(R"({"cmd":"overlay_candidates","lazy":1,"pc":")") + c.pc + "\"}";
        EXPECT_EQ(run_debug_request(request),
                  std::string("{\"id\":0,\"ok\":true,\"candidates\":{\"recovered_region\":\"") + c.region + "\",\"entries\":[]}}\n")
            << c.pc;
    }
}

TEST_F(DebugOverlayStatus, CpsProbeKeepsThePhysicalAddress) {
    const char* const reset = "\"count\":0,\"chosen_addr\":\"0x00000000\",\"ci\":-2,\"chosen_nranges\":-1,\"cands_in_range\":0,"
                              "\"crc_matched\":-1,\"outcome\":-1}\n";
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_cps_probe","addr":"0x80123450","id":4})"),
              std::string("{\"id\":4,\"ok\":true,\"probe_pc\":\"0x00123450\",") + reset);
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_cps_probe"})"), std::string("{\"id\":0,\"ok\":true,\"probe_pc\":\"0x00123450\",") + reset);
}

TEST_F(DebugOverlayStatus, FingerprintFileStaysInTheDiagnosticsFolder) {
    TempFolder folder;
    const std::filesystem::path diagnostics = folder.path() / "diagnostics";
    debug_set_output_folders("", diagnostics.c_str());
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_fp_dump","id":2})"),
              "{\"id\":2,\"ok\":true,\"file\":\"" + (diagnostics / "overlay_fp.json").string() + "\",\"entries\":0}\n");
    std::ifstream in(diagnostics / "overlay_fp.json");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "[]\n");
    std::filesystem::create_directories(diagnostics / "taken");
    EXPECT_EQ(field(run_debug_request(R"({"cmd":"overlay_fp_dump","path":"taken"})"), "entries"), "-1");
    for (const char* request : {R"({"cmd":"overlay_fp_dump","path":"../fp.json"})", R"({"cmd":"overlay_fp_dump","path":"/tmp/fp.json"})"}) {
        EXPECT_EQ(run_debug_request(request).rfind("{\"id\":0,\"ok\":false,\"error\":\"", 0), 0u) << request;
    }
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "fp.json"));
}

TEST_F(DebugOverlayStatus, AutocompileStatusAndRun) {
    const auto status = [](int enabled, int configured) {
        return "{\"id\":0,\"ok\":true,\"autocapture_enabled\":" + std::to_string(enabled) +
               ",\"triggers\":0,\"futile_skips\":0,\"backoff_mult\":1,\"last_pressure\":0,\"last_insns_pressure\":0,"
               "\"autocapture\":{\"wedged\":0,\"gate\":\"none\",\"ms_since_sample\":0,\"capture_active\":0,\"write_state\":0,"
               "\"write_job_pending\":0,\"write_job_attempts\":0,\"provider_pending\":0,\"provider_attempts\":0},"
               "\"compile\":{\"degraded\":0,\"degraded_reason\":\"\",\"configured\":" +
               std::to_string(configured) + ",\"state\":\"idle\",\"runs\":0,";
    };
    const std::string before = run_debug_request(R"({"cmd":"autocompile_status"})");
    EXPECT_EQ(before.rfind(status(0, 0), 0), 0u) << before;
    EXPECT_EQ(before.substr(before.size() - 19), "\"output_tail\":\"\"}}\n");
    overlay_autocapture_set_enabled(1);
    autocompile_configure({"gcc", "-c"}, "");
    const std::string after = run_debug_request(R"({"cmd":"autocompile_status"})");
    EXPECT_EQ(after.rfind(status(1, 1), 0), 0u) << after;
    EXPECT_EQ(run_debug_request(R"({"cmd":"autocompile_run","id":9})"), "{\"id\":9,\"ok\":true,\"started\":1,\"backend\":\"gcc\"}\n");
    EXPECT_EQ(run_debug_request(R"({"cmd":"autocompile_run","id":10})"), "{\"id\":10,\"ok\":true,\"started\":0,\"backend\":\"gcc\"}\n")
        << "one run at a time";
}

}  // namespace

namespace {

// Fields of the wrong type fall back to their defaults or read as the scan gives them; none fails.
TEST_F(DebugOverlayStatus, WrongTypedFields) {
    struct Case {
        const char* request;
        const char* piece;
    };
    const Case cases[] = {
        {R"({"cmd":"dirty_insn_log","changed_only":"yes","pc_lo":true})", "\"pc_lo\":\"0x00000000\",\"pc_hi\":\"0xFFFFFFFF\",\"changed_only\":0,"},
        {R"({"cmd":"dirty_insn_log","pc_hi":4096})", "\"pc_hi\":\"0x00001000\""},
        {R"({"cmd":"overlay_cps_probe","addr":4096})", "\"probe_pc\":\"0x00001000\""},
        {R"({"cmd":"overlay_cps_probe","addr":"zz"})", "\"probe_pc\":\"0x00000000\""},
        {R"({"cmd":"overlay_candidates","pc":"80100000","lazy":"no"})", "\"candidates\":[]"},
        {R"({"cmd":"event_ring_tail","n":[1]})", "\"ring\":{\"total\":"},
    };
    for (const Case& c : cases) EXPECT_NE(run_debug_request(c.request).find(c.piece), std::string::npos) << c.request;
}

}  // namespace

}  // namespace overlay_status_commands_test
