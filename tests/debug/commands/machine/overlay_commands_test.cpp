// Overlay loader commands: dumps of the dirty RAM runs into the diagnostics folder and the loader's
// switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/output_folders.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/crc32.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

namespace overlay_commands_test {

namespace {

namespace fs = std::filesystem;

class DebugOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        folder_ = fs::temp_directory_path() / ("overlay_cmds_" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        debug_set_output_folders("", folder_.c_str());
        clear_bitmap();
    }
    void TearDown() override {
        clear_bitmap();
        overlay_loader_native_block_clear();
        overlay_loader_set_irq_suppress(0, 0);
        g_event_step_conservative = 0;
        reset_debug_commands();
        fs::remove_all(folder_);
    }
    static void clear_bitmap() {
        const uint32_t none[64] = {};
        dirty_ram_set_bitmap_words(none, 64);
    }
    static void mark(std::initializer_list<uint32_t> pages) {
        uint32_t words[64] = {};
        for (uint32_t p : pages) words[p / 32] |= 1u << (p % 32);
        dirty_ram_set_bitmap_words(words, 64);
    }
    fs::path folder_;
};

TEST_F(DebugOverlay, DumpWritesEachDirtyRunAsItsCrcFile) {
    uint8_t* ram = memory_get_ram_ptr();
    ASSERT_NE(ram, nullptr);
    const uint32_t last = dirty_ram_get_bitmap_word_count() * 32 - 1;
    for (uint32_t i = 0; i < 3 * 4096; ++i) ram[0x10000 + i] = uint8_t(i * 7);
    mark({16, 17, 19, 0x98000 / 4096 - 1, last});
    const uint32_t crc_a = crc32_compute(ram + 0x10000, 2 * 4096);
    const uint32_t crc_b = crc32_compute(ram + 0x13000, 4096);
    const uint32_t crc_end = crc32_compute(ram + size_t(last) * 4096, 4096);
    char expected[1024];
    const std::string dir = (folder_ / "ov").string();
    std::snprintf(expected, sizeof expected,
                  "{\"id\":2,\"ok\":true,\"regions\":[{\"addr\":\"0x00010000\",\"size\":8192,\"crc32\":\"0x%08X\",\"file\":\"%s/%08X.bin\"},"
                  "{\"addr\":\"0x00013000\",\"size\":4096,\"crc32\":\"0x%08X\",\"file\":\"%s/%08X.bin\"},"
                  "{\"addr\":\"0x00097000\",\"size\":4096,\"crc32\":\"0x%08X\",\"file\":\"%s/%08X.bin\"},"
                  "{\"addr\":\"0x%08X\",\"size\":4096,\"crc32\":\"0x%08X\",\"file\":\"%s/%08X.bin\"}]}\n",
                  crc_a, dir.c_str(), crc_a, crc_b, dir.c_str(), crc_b, crc32_compute(ram + 0x97000, 4096), dir.c_str(),
                  crc32_compute(ram + 0x97000, 4096), last * 4096, crc_end, dir.c_str(), crc_end);
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_dump","id":2,"lo":"0x10000","dir":"ov"})"), expected);
    char name[16];
    std::snprintf(name, sizeof name, "%08X.bin", crc_a);
    EXPECT_EQ(fs::file_size(folder_ / "ov" / name), 8192u);
    std::ifstream in(folder_ / "ov" / name, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(ram + 0x10000), 8192));

    // Without lo the walk starts at 0x98000: only the run at the end of RAM.
    const std::string from_default = run_debug_request(R"({"cmd":"overlay_dump"})");
    EXPECT_EQ(from_default.find("\"addr\":\"0x00010000\""), std::string::npos) << from_default;
    EXPECT_NE(from_default.find("\"size\":4096"), std::string::npos) << from_default;
    EXPECT_TRUE(fs::is_directory(folder_ / "overlays"));
}

TEST_F(DebugOverlay, DumpWithoutDirtyPagesAndOutsideTheFolder) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_dump","lo":"0"})"), "{\"id\":0,\"ok\":true,\"regions\":[]}\n");
    const char* refused[] = {R"({"cmd":"overlay_dump","dir":"../up"})", R"({"cmd":"overlay_dump","dir":"/tmp/abs"})"};
    for (const char* r : refused) EXPECT_NE(run_debug_request(r).find("\"ok\":false,\"error\":"), std::string::npos) << r;
}

TEST_F(DebugOverlay, Switches) {
    const struct {
        const char* request;
        const char* reply;
    } cases[] = {
        {R"({"cmd":"overlay_static_entries","id":1})",
         "{\"id\":1,\"ok\":false,\"error\":\"no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)\"}\n"},
        {R"({"cmd":"overlay_irq_suppress_on"})", "{\"id\":0,\"ok\":true,\"irq_suppress\":1}\n"},
        {R"({"cmd":"overlay_irq_suppress_off"})", "{\"id\":0,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":0}\n"},
        {R"({"cmd":"overlay_irq_ratelimit","n":0})", "{\"id\":0,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":1}\n"},
        {R"({"cmd":"overlay_irq_ratelimit","n":8})", "{\"id\":0,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":8}\n"},
        {R"({"cmd":"overlay_irq_ratelimit"})", "{\"id\":0,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":1}\n"},
        {R"({"cmd":"overlay_native_event_granularity"})", "{\"id\":0,\"ok\":false,\"error\":\"missing mode (conservative|normal)\"}\n"},
        {R"({"cmd":"overlay_native_event_granularity","mode":"conservative"})",
         "{\"id\":0,\"ok\":true,\"event_granularity\":\"conservative\"}\n"},
        {R"({"cmd":"overlay_native_event_granularity","mode":"Conservative"})", "{\"id\":0,\"ok\":true,\"event_granularity\":\"normal\"}\n"},
        {R"({"cmd":"overlay_diff_on"})", "{\"id\":0,\"ok\":true,\"diff_mode\":1}\n"},
        {R"({"cmd":"overlay_diff_off"})", "{\"id\":0,\"ok\":true,\"diff_mode\":0}\n"},
        {R"({"cmd":"overlay_native_on"})", "{\"id\":0,\"ok\":true,\"native_exec\":1}\n"},
        {R"({"cmd":"overlay_native_off"})", "{\"id\":0,\"ok\":true,\"native_exec\":0}\n"},
        {R"({"cmd":"overlay_rescan","id":3})", "{\"id\":3,\"ok\":true}\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_debug_request(c.request), c.reply) << c.request;
    int on = 0, rate = 0;
    uint64_t suppressed = 0;
    overlay_loader_get_irq_suppress(&on, &rate, &suppressed);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(rate, 1);
    run_debug_request(R"({"cmd":"overlay_native_event_granularity","mode":"conservative"})");
    EXPECT_EQ(g_event_step_conservative, 1);
    run_debug_request(R"({"cmd":"overlay_native_event_granularity","mode":"normal"})");
    EXPECT_EQ(g_event_step_conservative, 0);
}

// The list holds physical addresses, whatever segment the request names.
TEST_F(DebugOverlay, NativeBlockList) {
    const struct {
        const char* request;
        const char* reply;
    } steps[] = {
        {R"({"cmd":"overlay_native_block"})", "{\"id\":0,\"ok\":true,\"count\":0,\"hits\":0,\"blocked\":[]}\n"},
        {R"({"cmd":"overlay_native_block","addr":"80100000"})", "{\"id\":0,\"ok\":true,\"count\":1,\"hits\":0,\"blocked\":[\"0x00100000\"]}\n"},
        {R"({"cmd":"overlay_native_block","addr":"0x80100040"})",
         "{\"id\":0,\"ok\":true,\"count\":2,\"hits\":0,\"blocked\":[\"0x00100000\",\"0x00100040\"]}\n"},
        {R"({"cmd":"overlay_native_block","clear":1,"addr":"80200000"})",
         "{\"id\":0,\"ok\":true,\"count\":1,\"hits\":0,\"blocked\":[\"0x00200000\"]}\n"},
        {R"({"cmd":"overlay_native_block","clear":1})", "{\"id\":0,\"ok\":true,\"count\":0,\"hits\":0,\"blocked\":[]}\n"},
    };
    for (const auto& s : steps) EXPECT_EQ(run_debug_request(s.request), s.reply) << s.request;
}

}  // namespace

}  // namespace overlay_commands_test
