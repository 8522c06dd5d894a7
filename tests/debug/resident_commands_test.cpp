// The resident pack commands: the registry and the read-event ring as the debug server reports
// them, with frame and count filters and texts larger than the first buffer.
#include <gtest/gtest.h>

#include <string>

#include "debug/debug_reply.h"
#include "mods/runtime/plugin_activation.h"
#include "mods/runtime/resident_packs/resident_packs.h"

namespace resident_commands_test {

namespace {

class ResidentCommands : public ::testing::Test {
protected:
    void SetUp() override { PSXZorvV4::resident_packs_clear_for_tests(); }
    void TearDown() override { PSXZorvV4::resident_packs_clear_for_tests(); }
};

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(ResidentCommands, StatusOfAnEmptyRegistry) {
    EXPECT_EQ(run_debug_request(R"({"cmd":"resident_status","id":3})"), "{\"id\":3,\"ok\":true,\"packs\":[]}\n");
}

TEST_F(ResidentCommands, StatusListsEveryRecordPastTheFirstBuffer) {
    // No disc holds this file: every preparation fails and leaves its record.
    const PSXResidentFileSpec file = {"NOPE.BIN;1", 0, nullptr};
    for (int i = 0; i < 48; ++i) {
        const std::string title = "Q\"" + std::string(60, 'a') + std::to_string(i);
        PSXResidentSpec spec{};
        spec.struct_size = sizeof spec;
        spec.title = title.c_str();
        spec.format = "fmt";
        spec.files = &file;
        spec.file_count = 1;
        EXPECT_EQ(psx_resident_prepare(&spec), nullptr);
    }
    const std::string reply = run_debug_request(R"({"cmd":"resident_status","id":3})");
    EXPECT_GT(reply.size(), size_t(4) << 10);
    const std::string first = "{\"id\":3,\"ok\":true,\"packs\":[{\"title\":\"Q\\\"" + std::string(60, 'a') +
                              "0\",\"format\":\"fmt\",\"state\":\"failed\",";
    EXPECT_EQ(reply.rfind(first, 0), 0u) << reply.substr(0, 200);
    EXPECT_EQ(count_of(reply, "\"state\":\"failed\""), 48u);
    EXPECT_EQ(reply.substr(reply.size() - 4), "}]}\n");
}

TEST_F(ResidentCommands, EventsFilteredByFrameAndCount) {
    const uint64_t frame = mod_runtime_vblank_count();
    psx_resident_record("read", 1, 20, 2048, 1);
    psx_resident_record("seek", 2, 30, 0, 0);
    const std::string newest = run_debug_request(R"({"cmd":"resident_events","count":1,"id":3})");
    const std::string head = "{\"id\":3,\"ok\":true,\"total\":2,\"capacity\":8192,\"entries\":[{\"seq\":1,\"frame\":" +
                             std::to_string(frame) + ",\"cycle\":";
    EXPECT_EQ(newest.rfind(head, 0), 0u) << newest;
    EXPECT_EQ(count_of(newest, "\"seq\":"), 1u) << newest;
    const std::string both = run_debug_request(R"({"cmd":"resident_events","id":3})");
    EXPECT_EQ(count_of(both, "\"seq\":"), 2u) << both;
    EXPECT_NE(both.find("\"op\":\"seek\",\"file\":2,\"lba\":30,\"bytes\":0,\"served\":0}]}\n"), std::string::npos)
        << both;
    const std::string later = "{\"cmd\":\"resident_events\",\"frame_lo\":" + std::to_string(frame + 1) + ",\"id\":3}";
    EXPECT_EQ(run_debug_request(later.c_str()), "{\"id\":3,\"ok\":true,\"total\":2,\"capacity\":8192,\"entries\":[]}\n");
    EXPECT_EQ(count_of(run_debug_request(R"({"cmd":"resident_events","frame_lo":-5,"frame_hi":-1,"id":3})"),
                       "\"seq\":"),
              2u);
}

TEST_F(ResidentCommands, EventsLargerThanTheFirstBuffer) {
    for (int i = 0; i < 8192; ++i) psx_resident_record("fill", i, uint32_t(i), 2048, 1);
    const std::string reply = run_debug_request(R"({"cmd":"resident_events","count":100000,"id":3})");
    ASSERT_GT(reply.size(), size_t(64) << 10);
    EXPECT_EQ(reply.rfind("{\"id\":3,\"ok\":true,\"total\":8192,\"capacity\":8192,\"entries\":[{\"seq\":0,", 0), 0u);
    EXPECT_EQ(count_of(reply, "\"seq\":"), 8192u);
}

}  // namespace

}  // namespace resident_commands_test
