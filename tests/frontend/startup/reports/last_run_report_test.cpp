// The last-run report reads the overlay loader, the segment misses and the capture queue from their
// providers: what they hold at the dump is what the report shows.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>
#include <string>

#include "devices/cdrom/cdrom_drive.h"
#include "frontend/startup/reports/crash_trace.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/coherence/segment_misses.h"
#include "runtime/cpu_state.h"
#include "runtime/overlay/overlay_registry.h"
#include "support/scratch_dir.h"

namespace last_run_report_test {

namespace {

nlohmann::json dump_report(const testsupport::ScratchDir& dir) {
    testsupport::ScopedChdir here(dir.path());
    psx_crash_trace_dump("test");
    std::ifstream in(dir.path() / "psx_last_run_report.json");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_TRUE(nlohmann::json::accept(text)) << text.substr(0, 2000);
    return nlohmann::json::accept(text) ? nlohmann::json::parse(text) : nlohmann::json();
}

}  // namespace

TEST(LastRunReport, OverlayMembersComeFromTheirProviders) {
    testsupport::ScratchDir dir("last_run_report");
    overlay_loader_init("", "SLUS-00001", 0);
    CPUState cpu{};
    EXPECT_EQ(overlay_loader_dispatch(&cpu, 0xC0000100u), 0);  // outside the segments: interpreted
    psx_segment_miss_reset();
    psx_segment_miss_record_kind(0x00012340u, 0x80012340u, 0, 0, 0, 0);
    psx_segment_miss_record_kind(0x00012340u, 0x80012340u, 0, 0, 0, 0);

    const nlohmann::json report = dump_report(dir);
    const nlohmann::json& loader = report["overlay_loader"];
    EXPECT_EQ(loader["active"], 1) << loader.dump();
    EXPECT_EQ(loader["disp_interp"], 1) << loader.dump();
    EXPECT_EQ(loader["disp_interp_kernel"], 1);
    EXPECT_EQ(loader["disp_interp_overlay"], 0);
    EXPECT_EQ(loader["loads_allowed"], 1);
    EXPECT_EQ(loader["inprogress"], "0x00000000");
    const nlohmann::json& misses = report["segment_misses"];
    EXPECT_EQ(misses["total"], 2) << misses.dump();
    EXPECT_EQ(misses["unique"], 1);
    ASSERT_EQ(misses["top"].size(), 1u) << misses.dump();
    EXPECT_EQ(misses["top"][0], nlohmann::json::parse(R"({"pc":"0x00012340","home":"0x80012340","count":2,"kind":"game"})"));
    EXPECT_EQ(report["overlay_capture_queue"]["cap"], 64) << report["overlay_capture_queue"].dump();

    psx_segment_miss_reset();
    overlay_loader_init("", "", 0);
}

// The drive's silent-read statistics as the drive counted them.
TEST(LastRunReport, TheCdromMemberIsTheDrivesSilentReadStatistics) {
    testsupport::ScratchDir dir("last_run_report");
    const CdromCounters saved = g_cdrom_counters;
    g_cdrom_counters.stream_starts = 7;
    g_cdrom_counters.silent_reads = 3;
    g_cdrom_counters.silent_longest = 2;
    const nlohmann::json report = dump_report(dir);
    g_cdrom_counters = saved;
    EXPECT_EQ(report["cdrom"], nlohmann::json::parse(R"({"read_starts":7,"silent_reads":3,"silent_run_max":2})"))
        << report["cdrom"].dump();
}

}  // namespace last_run_report_test
