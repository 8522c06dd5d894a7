// PSXRTI3 routes read by the debug server: the container's refusals through the session's readers,
// and preloading single-port and two-pad routes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "debug/commands/host/pad_overrides.h"
#include "debug/commands/host/preloaded_route.h"
#include "state/input_routes/input_route_session.h"
#include "support/scratch_dir.h"
#include "tests/state/route_files.h"

namespace input_route_v3_test {

namespace {

using routetest::Extension;
using routetest::layout;

// A PSXRTI3 file: header, the extensions (padded with `fill`), then one digital record (R = 8) or
// one neutral DualShock record (R = 12) per button word; `frames` in the header when not 0.
std::vector<uint8_t> v3_file(uint32_t record_size, const std::vector<uint16_t>& words,
                             const std::vector<Extension>& extensions = {}, uint32_t frames = 0) {
    std::vector<uint8_t> out = routetest::v3_file(record_size, words, extensions);
    if (frames != 0) {
        for (int i = 0; i < 4; ++i) out[16 + size_t(i)] = uint8_t(frames >> (8 * i));
    }
    return out;
}

const char* read_v3_digital(const std::vector<uint8_t>& bytes, std::vector<InputRouteStep>* steps, uint32_t* frames) {
    return routetest::read_route(input_route_session_read_v3_digital, 131072, bytes, steps, frames);
}

class InputRouteV3 : public ::testing::Test {
protected:
    // The session's readers serve another unit only after a PSXRTI3 admission.
    void SetUp() override {
        reset_debug_commands();
        testing::internal::CaptureStdout();
        const int admitted = input_route_session_admit(write("admitted.rti", v3_file(8, {0xFFFF})).c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(admitted, 1);
    }
    void TearDown() override { reset_debug_commands(); }

    // The route file `name` in the scratch folder, holding `bytes`.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return routetest::write_file(dir_.file(name), bytes);
    }
    testsupport::ScratchDir dir_{"debug_routes_v3"};
};

TEST_F(InputRouteV3, ReadsDigitalRoutes) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no extensions", v3_file(8, {0xFFFF, 0xFFFF, 0xFFBF})},
        {"declared digital pad", v3_file(8, {0xFFFF, 0xFFFF, 0xFFBF}, {{0x201, layout({1})}})},
        {"optional tag skipped", v3_file(8, {0xFFFF, 0xFFFF, 0xFFBF}, {{0x80000308, {1, 2, 3}}})},
    };
    for (const auto& c : cases) {
        std::vector<InputRouteStep> steps;
        uint32_t frames = 0;
        EXPECT_EQ(read_v3_digital(c.bytes, &steps, &frames), nullptr) << c.name;
        ASSERT_EQ(steps.size(), 2u) << c.name;
        EXPECT_EQ(frames, 3u);
        EXPECT_EQ(steps[0].count, 2u);
        EXPECT_EQ(steps[1].buttons, 0xFFBF);
    }
}

TEST_F(InputRouteV3, Refusals) {
    std::vector<uint8_t> bad_magic = v3_file(8, {1});
    bad_magic[6] = '4';
    std::vector<uint8_t> flags = v3_file(8, {1});
    flags[20] = 1;
    std::vector<uint8_t> odd_extension = v3_file(8, {1});
    odd_extension[24] = 2;
    std::vector<uint8_t> trailing = v3_file(8, {1});
    trailing.push_back(0);
    const std::vector<uint8_t> admission{1, 0, 0, 0, 0x00, 0x09, 0x3D, 0x00};  // 1, 4,000,000
    routetest::expect_refusals(read_v3_digital, {
        {std::vector<uint8_t>(27, 0), "short header"},
        {bad_magic, "header identity"},
        {v3_file(8, {}, {}, 4000001), "frame count"},
        {flags, "flags"},
        {odd_extension, "extension size"},
        {v3_file(8, {1}, {{0x80000308, {1, 2, 3}, 7}}), "extension padding"},
        {v3_file(8, {1}, {{0x205, {}}}), "unsupported mandatory extension tag"},
        {v3_file(8, {1}, {{0x80000150, {1, 0, 0, 0, 1, 0, 0, 0}}}), "unsupported identity/marker tag"},
        {v3_file(8, {1}, {{0x201, layout({1})}, {0x201, layout({1})}}), "duplicate port layout"},
        {v3_file(8, {1}, {{0x201, layout({3})}}), "port device"},
        {v3_file(8, {1}, {{0x201, layout({2})}}), "port record size"},
        {v3_file(12, {1}, {{0x201, layout({1, 1})}}), "declared port layout not supported"},
        {v3_file(8, {1}, {{0x204, {1, 0, 0, 0, 0, 0, 0, 0}}}), "capacity admission"},
        {v3_file(8, {}, {}, 1000001), "long route lacks capacity admission"},
        {v3_file(8, {}, {{0x204, admission}}, 1000001), "short record"},
        {v3_file(16, {1}), "record size"},
        {v3_file(12, {1}), "DualShock records not admitted"},
        {trailing, "trailing bytes/read error"},
    });
}

TEST_F(InputRouteV3, CapacityAdmissionDoublesTheSteps) {
    std::vector<uint16_t> words(70000);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i & 1);
    std::vector<InputRouteStep> steps;
    uint32_t frames = 0;
    EXPECT_STREQ(read_v3_digital(v3_file(8, words), &steps, &frames), "step capacity");
    const std::vector<uint8_t> admission{1, 0, 0, 0, 0x00, 0x09, 0x3D, 0x00};
    EXPECT_EQ(read_v3_digital(v3_file(8, words, {{0x204, admission}}), &steps, &frames), nullptr);
    EXPECT_EQ(steps.size(), 70000u);
}

TEST_F(InputRouteV3, PreloadedDigitalRoutePlaysIntoPortOne) {
    const std::string path = write("route3.rti", v3_file(8, {0xFFFF, 0xBFFF, 0xBFFF}, {{0x201, layout({1})}}));
    ASSERT_EQ(debug_server_preload_input_route(path.c_str()), 1);
    std::vector<int> words;
    for (int i = 0; i < 4; ++i) words.push_back(debug_server_get_input_override());
    EXPECT_EQ(words, (std::vector<int>{0xFFFF, 0xBFFF, 0xBFFF, 0xFFFF}));
    EXPECT_EQ(debug_server_input_route_consumed(), 4u);
}

TEST_F(InputRouteV3, PreloadedDualshockRoute) {
    const std::string path = write("ds3.rti", v3_file(12, {0xFFFE, 0xFFFD}));
    ASSERT_EQ(debug_server_preload_input_route(path.c_str()), 1);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    EXPECT_EQ(debug_server_apply_dualshock_input(0xFFFE), 1);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFD);
}

TEST_F(InputRouteV3, RejectedRouteLeavesNoneLoaded) {
    const std::string bad = write("bad.rti", v3_file(8, {0xFFFF}, {{0x80000150, {1}}}));
    EXPECT_EQ(debug_server_preload_input_route(bad.c_str()), 0);
    EXPECT_EQ(debug_server_get_input_override(), -1);
    const std::string good = write("good.rti", v3_file(8, {0xFFEF}));
    EXPECT_EQ(debug_server_preload_input_route(good.c_str()), 1);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFEF);
}

// Two digital pads: port 1 and port 2 take their words of the same frame.
TEST_F(InputRouteV3, PreloadedTwoPadRouteDrivesBothPorts) {
    std::vector<uint8_t> bytes = v3_file(12, {0xFFFE, 0xFFFD}, {{0x201, layout({1, 1})}});
    const uint16_t port2[2] = {0xEFFF, 0xDFFF};
    for (int i = 0; i < 2; ++i) {
        uint8_t* record = &bytes[bytes.size() - 24 + 12 * i];
        record[6] = record[7] = 0;
        record[8] = uint8_t(port2[i]);
        record[9] = uint8_t(port2[i] >> 8);
        record[10] = record[11] = 0;
    }
    testing::internal::CaptureStdout();
    ASSERT_EQ(debug_server_preload_input_route(write("two.rti", bytes).c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "input_route_preloaded: start_frame=0 frames=2 steps=2 format=PSXRTI3 ports=2\n");
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xEFFF);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFD);
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xDFFF);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFF);
    EXPECT_EQ(debug_server_get_input_override_port2(), 0xFFFF);
    EXPECT_EQ(debug_server_apply_dualshock_input(0xFFFF), 0);
}

TEST_F(InputRouteV3, ReadersNeedAnAdmittedRoute) {
    input_route_session_reset();
    std::vector<InputRouteStep> steps;
    uint32_t frames = 0;
    EXPECT_STREQ(read_v3_digital(v3_file(8, {0xFFFF}), &steps, &frames), "PSXRTI3 route was not admitted");
}

}  // namespace

}  // namespace input_route_v3_test
