// Client file names that the file-writing commands refuse whole: names with folder parts and names
// longer than 255 characters are never reduced or cut into another name.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "debug/debug_reply.h"
#include "debug/server/output_folders.h"
#include "gpu/gpu_registers.h"
#include "support/scratch_dir.h"

namespace output_names_test {

namespace {

namespace fs = std::filesystem;

class DebugOutputNames : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        gpu_reset_state(1);
        debug_set_output_folders(scratch_.file("shots").c_str(), scratch_.file("diag").c_str());
    }
    void TearDown() override {
        reset_debug_commands();
        gpu_reset_state(1);
    }
    // Files and folders written anywhere below the scratch folder.
    int entries() const {
        int n = 0;
        for (auto it = fs::recursive_directory_iterator(scratch_.path()); it != fs::recursive_directory_iterator(); ++it) ++n;
        return n;
    }
    testsupport::ScratchDir scratch_{"output_names"};
};

TEST_F(DebugOutputNames, FolderPartsAndOverlongNamesAreRefusedByEveryWriter) {
    // Each command with the key that names its file, and its other required fields.
    const struct {
        const char* command;
        const char* key;
        const char* extra;
    } writers[] = {
        {"event_ring_dump", "path", ""},
        {"ws_census", "out", R"(,"start":0,"end":0)"},
        {"dirty_block_dump_file", "path", ""},
        {"dirty_insn_dump_file", "path", ""},
        {"overlay_fp_dump", "path", ""},
        {"gcp_ring", "path", ""},
        {"overlay_dump", "dir", ""},
        {"dump_buffer", "path", ""},
        {"screenshot_file", "path", ""},
    };
    const struct {
        std::string name;
        const char* error;
    } names[] = {
        {"sub/dir/x.out", "file name has folder parts"},
        {"./x.out", "file name has folder parts"},
        {std::string(256, 'n'), "file name too long (limit 255 characters)"},
        {std::string(300, 'n'), "file name too long (limit 255 characters)"},
        {std::string(600, 'n'), "file name too long (limit 255 characters)"},
    };
    for (const auto& w : writers) {
        for (const auto& n : names) {
            const std::string request =
                std::string("{\"cmd\":\"") + w.command + "\",\"" + w.key + "\":\"" + n.name + "\"" + w.extra + ",\"id\":4}";
            EXPECT_EQ(run_debug_request(request), std::string("{\"id\":4,\"ok\":false,\"error\":\"") + n.error + "\"}\n")
                << w.command << " " << n.name.size();
        }
    }
    EXPECT_EQ(entries(), 0);
    // 255 characters is a name like any other.
    const std::string longest(255, 'n');
    const std::string reply = run_debug_request(R"({"cmd":"event_ring_dump","path":")" + longest + "\"}");
    EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
    EXPECT_TRUE(fs::exists(scratch_.path() / "diag" / longest));
}

}  // namespace

}  // namespace output_names_test
