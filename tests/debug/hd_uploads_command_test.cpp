// The "hd_uploads" command: the tracked replacement-texture uploads covering a VRAM point.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "debug/debug_reply.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"
#include "gpu/textures/hd_texture_pack.h"
#include "support/scratch_dir.h"

namespace hd_uploads_command_test {

namespace {

class HdUploadsCommand : public ::testing::Test {
protected:
    void SetUp() override {
        reset_debug_commands();
        gpu_hd_textures_bind_vram(vram_.data());
    }
    void TearDown() override {
        gpu_hd_textures_shutdown();
        gpu_hd_textures_bind_vram(nullptr);
    }
    testsupport::ScratchDir dir_{"hd_uploads_command"};
    std::vector<uint16_t> vram_ = std::vector<uint16_t>(524288, 0);
};

TEST_F(HdUploadsCommand, ListsTheUploadsAtThePoint) {
    // A pack whose one key names no upload here: uploads are still tracked, marked not in the pack.
    std::ofstream(dir_.path() / "1-2.png") << "x";
    char error[256];
    ASSERT_EQ(gpu_hd_textures_configure(dir_.path().c_str(), 1, 0, error, sizeof error), 1) << error;
    gpu_hd_textures_track_upload(100, 200, 4, 2, nullptr);
    const struct {
        const char* request;
        const char* reply;
    } cases[] = {
        {R"({"cmd":"hd_uploads","x":101,"y":201,"id":3})",
         "{\"id\":3,\"ok\":true,\"count\":1,\"uploads\":[{\"serial\":1,\"hash\":\"%s\",\"w\":4,\"h\":2,"
         "\"rect\":[100,200,4,2],\"src\":[0,0],\"in_pack\":0}]}\n"},
        {R"({"cmd":"hd_uploads","x":104,"y":201,"id":3})", "{\"id\":3,\"ok\":true,\"count\":0,\"uploads\":[]}\n"},
        {R"({"cmd":"hd_uploads","id":3})", "{\"id\":3,\"ok\":true,\"count\":0,\"uploads\":[]}\n"},
    };
    const std::vector<uint16_t> words(8, 0);
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08x", hd_texture_crc32_words_le(words.data(), words.size()));
    for (const auto& c : cases) {
        char reply[512];
        std::snprintf(reply, sizeof reply, c.reply, hash);
        EXPECT_EQ(run_debug_request(c.request), reply) << c.request;
    }
}

}  // namespace

}  // namespace hd_uploads_command_test
