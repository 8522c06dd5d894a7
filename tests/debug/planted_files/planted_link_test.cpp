// Dump commands facing links planted in the diagnostics folder: a link under the file's name is
// replaced by the new file and its target outside the folder stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/debug_server.h"
#include "debug/commands/traces/frame_records.h"
#include "debug/server/output_folders.h"
#include "gpu/gpu_registers.h"
#include "runtime/memory/dirty_ram.h"
#include "support/scratch_dir.h"

namespace planted_link_test {

namespace {

namespace fs = std::filesystem;

std::string planted_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DebugPlantedLinks : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        fs::create_directories(diag_);
        fs::create_directories(outside_);
        debug_set_output_folders("", diag_.c_str());
    }
    void TearDown() override {
        const uint32_t none[64] = {};
        dirty_ram_set_bitmap_words(none, 64);
        debug_server_set_cpu(nullptr);
        reset_debug_commands();
        gpu_reset_state(1);
    }
    // A link named `name` in the diagnostics folder to a file outside it that holds "keep".
    fs::path plant(const std::string& name) {
        const fs::path target = outside_ / (name + ".victim");
        std::ofstream(target) << "keep";
        fs::create_symlink(target, diag_ / name);
        return target;
    }
    testsupport::ScratchDir scratch_{"planted_links"};
    fs::path diag_ = scratch_.path() / "diag";
    fs::path outside_ = scratch_.path() / "outside";
};

TEST_F(DebugPlantedLinks, DumpFilesReplaceALinkInsteadOfWritingThroughIt) {
    // A displayed frame in the display ring, for display_ring_aux.
    testsupport::ScopedEnv ring("PSX_DISPLAY_RING", "1");
    CPUState cpu{};
    debug_server_set_cpu(&cpu);
    debug_frame_records_allocate();
    gpu_reset_state(1);
    gpu_write_gp1(0x08000001);
    gpu_write_gp1(0x06000000 | 0xC60u << 12 | 0x260u);
    gpu_write_gp1(0x07000000 | 256u << 10 | 16u);
    gpu_write_gp1(0x03000000);
    debug_server_record_frame(0);

    const struct {
        const char* request;
        const char* name;
    } cases[] = {
        {R"({"cmd":"gcp_ring","path":"gcp.csv"})", "gcp.csv"},
        {R"({"cmd":"display_ring_aux","frame":0,"path":"vram.bin"})", "vram.bin"},
        {R"({"cmd":"dirty_insn_dump_file","path":"insn.json"})", "insn.json"},
        {R"({"cmd":"dirty_block_dump_file","path":"block.json"})", "block.json"},
        {R"({"cmd":"event_ring_dump","path":"events.json"})", "events.json"},
        {R"({"cmd":"overlay_fp_dump","path":"fp.json"})", "fp.json"},
    };
    for (const auto& c : cases) {
        const fs::path victim = plant(c.name);
        const std::string reply = run_debug_request(c.request);
        EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << c.request << " " << reply;
        EXPECT_EQ(planted_read(victim), "keep") << c.request;
        EXPECT_FALSE(fs::is_symlink(diag_ / c.name)) << c.request;
        EXPECT_TRUE(fs::is_regular_file(diag_ / c.name)) << c.request;
        EXPECT_GT(fs::file_size(diag_ / c.name), 0u) << c.request;
    }
    // Nothing but the dumps was left in the folder (no temporary).
    int files = 0;
    for (const auto& entry : fs::directory_iterator(diag_)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, int(std::size(cases)));
}

TEST_F(DebugPlantedLinks, OverlayDumpRefusesALinkedFolderAndReplacesALinkedFile) {
    const uint32_t page = 0x98000 / 4096;
    uint32_t words[64] = {};
    words[page / 32] = 1u << (page % 32);
    dirty_ram_set_bitmap_words(words, 64);

    fs::create_directory_symlink(outside_, diag_ / "linked");
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_dump","dir":"linked"})"),
              "{\"id\":0,\"ok\":false,\"error\":\"cannot create the output folder\"}\n");
    EXPECT_TRUE(fs::is_empty(outside_));

    const std::string reply = run_debug_request(R"({"cmd":"overlay_dump","dir":"real"})");
    const size_t at = reply.find("\"crc32\":\"0x");
    ASSERT_NE(at, std::string::npos) << reply;
    const std::string name = reply.substr(at + 11, 8) + ".bin";
    fs::remove(diag_ / "real" / name);
    const fs::path victim = outside_ / "bin.victim";
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, diag_ / "real" / name);
    EXPECT_EQ(run_debug_request(R"({"cmd":"overlay_dump","dir":"real"})"), reply);
    EXPECT_EQ(planted_read(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(diag_ / "real" / name));
    EXPECT_EQ(fs::file_size(diag_ / "real" / name), 4096u);
}

}  // namespace

}  // namespace planted_link_test
