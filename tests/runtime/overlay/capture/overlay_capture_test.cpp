// Overlay capture: the DMA load table and its latch, capture files of the executed windows, the
// content-addressed store with the latest file, preservation before a DMA, the history and the
// autocapture gates.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/coherence/overlay_capture.h"
#include "runtime/crc32.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/overlay/capture/autocapture.h"
#include "runtime/overlay/capture/capture_file.h"
#include "runtime/overlay/capture/capture_history.h"
#include "runtime/overlay/capture/capture_queue.h"
#include "runtime/trace/fntrace.h"
#include "support/files.h"
#include "support/permission_bound.h"
#include "support/scratch_dir.h"
#include "tests/runtime/host_span_recorder.h"

namespace overlay_capture_test {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFloor = 0x40000;

void mark(uint32_t* bitmap, uint32_t phys) { bitmap[phys >> 7] |= 1u << ((phys >> 2) & 31); }

std::string read_text(const fs::path& path) { return testsupport::read_text(path); }

std::vector<fs::path> store_files(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path());
    return out;
}

}  // namespace

class OverlayCapture : public ::testing::Test {
protected:
    void SetUp() override {
        memtest::boot();
        overlay_capture_reset();
        clear_evidence();
        saved_floor_ = g_overlay_region_floor;
        g_overlay_region_floor = kFloor;
        path_ = dir.path() / "captures" / "overlay_captures.json";
        fs::create_directories(path_.parent_path());
        ASSERT_EQ(overlay_capture_set_path(path_.c_str()), 1);
        overlay_capture_set_enabled(1);
    }
    void TearDown() override {
        overlay_capture_reset();
        overlay_capture_configure_history(0, nullptr, nullptr);
        capture_file_set_path("overlay_captures.json");
        fntrace_restore_game_started(0);
        clear_evidence();
        g_overlay_region_floor = saved_floor_;
    }
    static void clear_evidence() {
        std::memset(g_dirty_ram_exec_pc_bitmap, 0, sizeof g_dirty_ram_exec_pc_bitmap);
        ++g_dirty_ram_exec_marks_cleared;
        std::memset(g_dirty_ram_dispatch_pc_bitmap, 0, sizeof g_dirty_ram_dispatch_pc_bitmap);
        std::memset(g_dirty_ram_dispatch_seg_bitmap, 0, sizeof g_dirty_ram_dispatch_seg_bitmap);
        std::memset(g_dirty_ram_exec_page_bitmap, 0, sizeof g_dirty_ram_exec_page_bitmap);
    }
    // Arms the latch with one DMA load after game start.
    void arm() {
        fntrace_restore_game_started(1);
        const uint8_t byte = 1;
        overlay_capture_on_dma(0x1000, 1, &byte);
        ASSERT_EQ(overlay_capture_active(), 1);
    }
    fs::path store() const { return fs::path(path_.string() + ".d"); }
    testsupport::ScratchDir dir{"overlay_capture"};
    fs::path path_;
    uint32_t saved_floor_ = 0;
};

TEST_F(OverlayCapture, LoadTableAndLatch) {
    const uint8_t a[4] = {1, 2, 3, 4};
    const uint8_t b[4] = {1, 2, 3, 5};
    overlay_capture_on_dma(0x20000, 4, a);
    EXPECT_EQ(overlay_capture_count(), 0) << "before game start";
    EXPECT_EQ(overlay_capture_active(), 0);
    EXPECT_EQ(overlay_capture_write_json(), 0u) << "no capture before the latch";
    fntrace_restore_game_started(1);
    overlay_capture_set_enabled(0);
    overlay_capture_on_dma(0x20000, 4, a);
    EXPECT_EQ(overlay_capture_active(), 0) << "capture off";
    overlay_capture_set_enabled(1);
    overlay_capture_on_dma(0x20000, 0, a);
    EXPECT_EQ(overlay_capture_active(), 0) << "an empty load";
    overlay_capture_on_dma(0x20000, 4, a);
    EXPECT_EQ(overlay_capture_active(), 1);
    EXPECT_EQ(overlay_capture_count(), 1);
    overlay_capture_on_dma(0x20000, 4, a);
    EXPECT_EQ(overlay_capture_count(), 1) << "identical bytes";
    overlay_capture_on_dma(0x20000, 4, b);
    EXPECT_EQ(overlay_capture_count(), 1) << "replaced in place";
    const uint8_t expected[8] = {1, 2, 3, 5, 0, 0, 0, 0};
    EXPECT_EQ(overlay_capture_get_region_crc(0x20000, 8), crc32_compute(expected, 8));
    const uint8_t zeros[8] = {};
    EXPECT_EQ(overlay_capture_get_region_crc(0x20004, 8), crc32_compute(zeros, 8)) << "loads before the region are left out";
    for (uint32_t i = 1; i < 4096; ++i) overlay_capture_on_dma(0x20000 + 4 * i, 4, a);
    EXPECT_EQ(overlay_capture_count(), 4096);
    overlay_capture_on_dma(0x30000, 4, a);
    EXPECT_EQ(overlay_capture_count(), 4096) << "the 4,097th address is ignored";
}

// Each DMA report is one host span, whatever it does: kind 7 after, kind 8 before the DMA, with the
// load address as detail.
TEST_F(OverlayCapture, DmaReportsAreTimedAsHostSpans) {
    hostspans::Recorder recorder;
    const uint8_t a[4] = {1, 2, 3, 4};
    overlay_capture_on_dma(0x20000, 4, a);  // before game start: ignored, still timed
    fntrace_restore_game_started(1);
    overlay_capture_on_dma(0x20000, 4, a);
    overlay_capture_before_dma(0x30000, 0x800);  // no executed code there: nothing written
    overlay_capture_before_dma(0x30000, 0);
    const std::vector<hostspans::Span> expected = {{PSX_HOST_SPAN_CAPTURE_ON_DMA, 1000, 0x20000},
                                                   {PSX_HOST_SPAN_CAPTURE_ON_DMA, 1000, 0x20000},
                                                   {PSX_HOST_SPAN_CAPTURE_BEFORE_DMA, 1000, 0x30000},
                                                   {PSX_HOST_SPAN_CAPTURE_BEFORE_DMA, 1000, 0x30000}};
    EXPECT_EQ(recorder.spans(), expected);
    EXPECT_EQ(overlay_capture_count(), 1);
}

// One window with executed and entered words in each segment: the file byte for byte.
TEST_F(OverlayCapture, CaptureFileFormat) {
    arm();
    const uint32_t base = 0x50000;
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t word = 0x11223344u + i;
        std::memcpy(g_psx_ram + base + 4 * i, &word, 4);
    }
    mark(g_dirty_ram_exec_pc_bitmap, base);
    mark(g_dirty_ram_exec_pc_bitmap, base + 4);
    mark(g_dirty_ram_dispatch_pc_bitmap, base);
    mark(g_dirty_ram_dispatch_seg_bitmap[1], base);
    mark(g_dirty_ram_dispatch_pc_bitmap, base + 8);
    mark(g_dirty_ram_dispatch_seg_bitmap[0], base + 8);
    mark(g_dirty_ram_dispatch_seg_bitmap[2], base + 8);
    const uint64_t hash = overlay_capture_write_json();
    ASSERT_NE(hash, 0u);
    const std::string text = read_text(path_);
    ASSERT_EQ(text.rfind("[\n  {\n    \"schema\": \"psxzorv overlay capture v3\",\n    \"load_addr\": \"0x80050000\",\n"
                         "    \"size\": 4100,\n    \"guard_bytes\": 4,\n    \"bytes_b64\": \"RDMiEUUzIhFGMyIRRzMiEQAA",
                         0),
              0u)
        << text.substr(0, 300);
    EXPECT_NE(text.find("\",\n    \"executed_pcs\": [\"0x80050000\", \"0x80050004\"],\n"
                        "    \"dispatch_entry_pcs\": [\"0x80050000\", \"0x80050008\"],\n"
                        "    \"dispatch_entry_segments\": {\"kuseg\": [\"0x00050008\"], \"kseg0\": [\"0x80050000\"], "
                        "\"kseg1\": [\"0xA0050008\"]},\n"
                        "    \"function_entry_pcs\": [],\n"
                        "    \"seeds\": [\"0x80050000\", \"0x80050008\"]\n  }\n]\n"),
              std::string::npos)
        << text.substr(text.size() > 400 ? text.size() - 400 : 0);
    uint64_t expected = 0x14650FB0739D0383ull;
    expected = capture_content_hash(text.data(), text.size(), expected);
    EXPECT_EQ(hash, expected);
    char name[32];
    std::snprintf(name, sizeof name, "%016llX.json", (unsigned long long)hash);
    EXPECT_EQ(read_text(store() / name), text);
}

TEST_F(OverlayCapture, Windows) {
    arm();
    struct Case {
        const char* label;
        std::vector<uint32_t> executed;  // physical words
        std::vector<std::string> load_addrs;
        std::vector<int> guards;
    };
    const uint32_t last_page = g_psx_ram_size - 0x1000;
    const Case cases[] = {
        {"nothing executed: no windows", {}, {}, {}},
        {"two pages in a row are one window", {0x60000, 0x61000}, {"0x80060000"}, {4}},
        {"the 64 KiB boundary splits", {0xF000, 0x10000}, {"0x8000F000", "0x80010000"}, {4, 4}},
        {"the floor splits", {kFloor - 0x1000, kFloor}, {"0x8003F000", "0x80040000"}, {4, 4}},
        {"the last page of RAM has no guard", {last_page}, {"0x801FF000"}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        clear_evidence();
        for (const uint32_t a : c.executed) mark(g_dirty_ram_exec_pc_bitmap, a);
        ASSERT_NE(overlay_capture_write_json(), 0u);
        const std::string text = read_text(path_);
        if (c.load_addrs.empty()) { EXPECT_EQ(text, "[\n\n]\n"); }
        size_t at = 0;
        int found = 0;
        while ((at = text.find("\"load_addr\": \"", at)) != std::string::npos) {
            ASSERT_LT(size_t(found), c.load_addrs.size()) << text.substr(0, 200);
            EXPECT_EQ(text.substr(at + 14, 10), c.load_addrs[size_t(found)]);
            const size_t guard = text.find("\"guard_bytes\": ", at);
            EXPECT_EQ(text[guard + 15] - '0', c.guards[size_t(found)]);
            ++found;
            ++at;
        }
        EXPECT_EQ(size_t(found), c.load_addrs.size());
    }
}

TEST_F(OverlayCapture, StoreKeepsOneFilePerContent) {
    arm();
    mark(g_dirty_ram_exec_pc_bitmap, 0x60000);
    const uint64_t first = overlay_capture_write_json();
    const uint64_t again = overlay_capture_write_json();
    EXPECT_EQ(first, again);
    EXPECT_EQ(store_files(store()).size(), 1u) << "identical captures share one store file";

    // A different file under the hash's name: the capture goes under the next suffix.
    char name[48];
    std::snprintf(name, sizeof name, "%016llX.json", (unsigned long long)first);
    ASSERT_TRUE(testsupport::write_text(store() / name, "other"));
    EXPECT_EQ(overlay_capture_write_json(), first);
    std::snprintf(name, sizeof name, "%016llX-1.json", (unsigned long long)first);
    EXPECT_EQ(read_text(store() / name), read_text(path_));

    // An older capture that finishes later does not replace the latest file.
    const uint32_t words = dirty_ram_get_bitmap_word_count();
    std::vector<uint32_t> pages(words, 0);
    const std::string latest = read_text(path_);
    const uint64_t older = capture_write_and_commit(words, pages.data(), g_dirty_ram_dispatch_pc_bitmap,
                                                    &g_dirty_ram_dispatch_seg_bitmap[0][0], g_dirty_ram_exec_pc_bitmap, g_psx_ram,
                                                    "test", 1);
    EXPECT_NE(older, 0u) << "still stored";
    EXPECT_EQ(read_text(path_), latest);
    for (const fs::path& f : store_files(path_.parent_path())) {
        EXPECT_EQ(f.extension() == ".tmp", false) << "no temporary left: " << f;
    }
}

// A full or read-only store: the capture is lost, the error is latched and printed once, and the
// next capture once the store is writable again is stored.
TEST_F(OverlayCapture, UnwritableStoreLatchesAnError) {
    arm();
    mark(g_dirty_ram_exec_pc_bitmap, 0x60000);
    {
        // Full: no file may grow past 1 KiB, a capture of one page is larger.
        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 1024;
        const sighandler_t old = signal(SIGXFSZ, SIG_IGN);
        testing::internal::CaptureStderr();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const uint64_t first = overlay_capture_write_json();
        const uint64_t second = overlay_capture_write_json();
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, old);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(second, 0u);
        const std::string line = "psxzorv: ERROR: overlay capture could not be written: ";
        EXPECT_NE(err.find(line), std::string::npos) << err;
        EXPECT_EQ(err.find(line), err.rfind(line)) << "printed once: " << err;
        EXPECT_NE(err.find(" [write the capture temp file: errno 27 "), std::string::npos) << err;
    }
    for (const fs::path& f : store_files(path_.parent_path())) EXPECT_NE(f.extension(), ".tmp") << f;
    EXPECT_FALSE(fs::exists(path_));
    {
        testsupport::ScopedNoPermissions closed(path_.parent_path().string());
        testsupport::PermissionBoundScope bound;
        if (closed.locked() && bound.active()) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(overlay_capture_write_json(), 0u);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "reported once";
            // A fresh store's first failure is printed again, with what failed this time.
            capture_file_reset();
            testing::internal::CaptureStderr();
            EXPECT_EQ(overlay_capture_write_json(), 0u);
            const std::string again = testing::internal::GetCapturedStderr();
            EXPECT_NE(again.find(" [create the capture temp file: errno 13 "), std::string::npos) << again;
        }
    }
    EXPECT_NE(overlay_capture_write_json(), 0u) << "writable again";
    EXPECT_EQ(store_files(store()).size(), 1u);
}

TEST_F(OverlayCapture, PreservationBeforeADma) {
    arm();
    const uint32_t before = capture_queue_counters().queued;
    overlay_capture_before_dma(0x70000, 0x800);
    EXPECT_EQ(capture_queue_counters().queued, before) << "no executed code there";
    EXPECT_FALSE(fs::exists(store()));
    mark(g_dirty_ram_exec_pc_bitmap, 0x70100);
    mark(g_dirty_ram_dispatch_pc_bitmap, 0x70100);
    mark(g_dirty_ram_exec_pc_bitmap, 0x90000);  // elsewhere: kept
    g_dirty_ram_exec_page_bitmap[0x70 >> 5] |= 1u << (0x70 & 31);
    overlay_capture_before_dma(0x80070010, 0x20);
    EXPECT_EQ(capture_queue_counters().queued, before + 1);
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x70100 >> 7], 0u) << "evidence of the range cleared";
    EXPECT_EQ(g_dirty_ram_dispatch_pc_bitmap[0x70100 >> 7], 0u);
    EXPECT_EQ(g_dirty_ram_exec_page_bitmap[0x70 >> 5] & (1u << (0x70 & 31)), 0u);
    EXPECT_NE(g_dirty_ram_exec_pc_bitmap[0x90000 >> 7], 0u);
    overlay_capture_wait_pending();  // drains the queue
    const CaptureQueueCounters c = capture_queue_counters();
    EXPECT_EQ(c.held_now, 0u);
    EXPECT_EQ(c.dropped, 0u);
    ASSERT_EQ(store_files(store()).size(), 1u);
    EXPECT_NE(read_text(path_).find("\"load_addr\": \"0x80070000\""), std::string::npos) << "the page as it was";
}

TEST_F(OverlayCapture, QueueReport) {
    char text[512];
    const int n = overlay_capture_queue_report_json(text, sizeof text);
    EXPECT_EQ(std::string(text),
              "{\"cap\": 64, \"queued\": 0, \"held_now\": 0, \"most_at_once\": 0, \"committed_at_cap\": 0, "
              "\"commit_at_cap_failed\": 0, \"writer_failed_attempts\": 0, \"dropped\": 0, \"given_up_at_quit\": 0}");
    EXPECT_EQ(n, int(std::strlen(text)));
    char small[16] = "x";
    EXPECT_EQ(overlay_capture_queue_report_json(small, sizeof small), -1);
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(overlay_capture_queue_report_json(nullptr, 10), -1);
}

TEST_F(OverlayCapture, History) {
    arm();
    mark(g_dirty_ram_exec_pc_bitmap, 0x60000);
    const fs::path immutable = dir.path() / "immutable";
    fs::create_directories(immutable);
    const fs::path addendum = path_.parent_path() / "overlay_captures.addendum.jsonl";
    struct Case {
        const char* label;
        const char* folder;
        const char* game;
        const char* schema;
    };
    const Case cases[] = {
        {"no immutable folder: the capture inline", nullptr, "SLUS-001.02", "v1"},
        {"an immutable copy", immutable.c_str(), nullptr, "v2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(addendum);
        overlay_capture_configure_history(1, c.folder, c.game);
        const uint64_t hash = overlay_capture_write_json();
        ASSERT_NE(hash, 0u);
        overlay_capture_write_json();  // the same hash: no second line
        const std::string lines = read_text(addendum);
        ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
        char fnv[40];
        std::snprintf(fnv, sizeof fnv, "\"fnv64\":\"%016llX\"", (unsigned long long)hash);
        EXPECT_EQ(lines.rfind(std::string("{\"schema\":\"psxzorv overlay capture addendum ") + c.schema + "\",\"game\":\"" +
                                  (c.game != nullptr ? "SLUS-001_02" : "UNKNOWN") + "\",\"session\":\"",
                              0),
                  0u)
            << lines;
        EXPECT_NE(lines.find(std::string("\"sequence\":1,\"reason\":\"shutdown-or-manual\",") + fnv), std::string::npos) << lines;
        if (c.folder == nullptr) {
            std::string compact;
            ASSERT_TRUE(capture_history_compact(path_.string(), &compact));
            EXPECT_NE(lines.find(",\"captures\":" + compact + "}\n"), std::string::npos);
            EXPECT_NE(compact.find("[{\"schema\":\"psxzorv overlay capture v3\","), std::string::npos) << "spaces inside strings stay";
        } else {
            const std::vector<fs::path> copies = store_files(immutable);
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_NE(lines.find(",\"snapshot\":\"" + copies[0].string() + "\"}\n"), std::string::npos) << lines;
            EXPECT_EQ(read_text(copies[0]), read_text(path_));
        }
    }
}

// Captures become native units: under umask 000 the latest file, the store, the addendum and the
// immutable copy are writable by their user alone.
TEST_F(OverlayCapture, UnderAnOpenUmaskTheCapturesAreTheUsersAlone) {
    arm();
    mark(g_dirty_ram_exec_pc_bitmap, 0x60000);
    const fs::path immutable = dir.path() / "immutable";
    fs::create_directories(immutable);
    testsupport::ScopedUmask open_umask(0);
    overlay_capture_configure_history(1, immutable.c_str(), "SLUS-001.02");
    ASSERT_NE(overlay_capture_write_json(), 0u);
    int files = 0;
    for (const fs::path& top : {path_.parent_path(), immutable}) {
        for (const auto& e : fs::recursive_directory_iterator(top)) {
            struct stat st;
            ASSERT_EQ(lstat(e.path().c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 022, 0u) << e.path() << " " << std::oct << (st.st_mode & 07777);
            files += S_ISREG(st.st_mode) ? 1 : 0;
        }
    }
    EXPECT_EQ(files, 4) << "the latest file, its store copy, the addendum and the immutable copy";
}

TEST_F(OverlayCapture, CompactRefusesAFileEndingInsideAString) {
    const fs::path file = dir.path() / "cut.json";
    ASSERT_TRUE(testsupport::write_text(file, "[ {\"a\": \"b c"));
    std::string out;
    EXPECT_FALSE(capture_history_compact(file.string(), &out));
    ASSERT_TRUE(testsupport::write_text(file, "[ {\"a\\\"\": \"b c\"}\n]"));
    ASSERT_TRUE(capture_history_compact(file.string(), &out));
    EXPECT_EQ(out, "[{\"a\\\"\":\"b c\"}]");
}

namespace {
uint64_t g_now_ms = 0;
uint64_t fake_clock() { return g_now_ms; }
}  // namespace

TEST_F(OverlayCapture, AutocaptureGates) {
    g_now_ms = 100000;
    autocapture_set_clock_for_test(fake_clock);
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "disabled");
    overlay_autocapture_set_enabled(1);
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "disabled") << "the latch is clear";
    arm();
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "none") << "sampled, no pressure";
    EXPECT_EQ(overlay_autocapture_ms_since_sample(), 0u);
    g_now_ms += 1999;
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "interval");
    EXPECT_EQ(overlay_autocapture_ms_since_sample(), 1999u);
    g_now_ms += 1;
    mark(g_dirty_ram_exec_pc_bitmap, 0x60000);
    g_dirty_window_dispatches += 128;
    overlay_autocapture_tick();
    uint64_t pressure = 0;
    overlay_autocapture_get_status(nullptr, nullptr, &pressure);
    EXPECT_EQ(pressure, 128u);
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x60000 >> 7], 0u) << "evidence cleared once the writer started";
    int write_state = -1;
    for (int i = 0; i < 2000 && std::string(overlay_autocapture_gate_name()) != "write-join"; ++i) {
        overlay_autocapture_tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_STREQ(overlay_autocapture_gate_name(), "write-join");
    overlay_autocapture_get_gates(nullptr, &write_state, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(write_state, 0);
    EXPECT_NE(read_text(path_).find("\"load_addr\": \"0x80060000\""), std::string::npos);
    // The provider offers no request yet: the request waits and is tried again.
    int provider_pending = 0;
    uint32_t attempts = 0;
    overlay_autocapture_get_gates(nullptr, nullptr, nullptr, nullptr, &provider_pending, &attempts);
    EXPECT_EQ(provider_pending, 1);
    EXPECT_EQ(attempts, 1u);
    overlay_autocapture_tick();
    EXPECT_STREQ(overlay_autocapture_gate_name(), "provider-pending");
}

}  // namespace overlay_capture_test
