// Recorded input routes: the PSXRTI1/PSXRTI2 readers, preloading before the first frame, and the
// preloaded route's playback into port 1 with seeking.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "debug/debug_reply.h"
#include "debug/commands/traces/frame_records.h"
#include "state/input_routes/input_route_files.h"
#include "debug/commands/host/pad_overrides.h"
#include "debug/commands/host/preloaded_route.h"
#include "support/scratch_dir.h"
#include "tests/state/route_files.h"

namespace input_routes_test {

namespace {

using routetest::memory_file;
using routetest::put32;

std::vector<uint8_t> header(const char* magic, uint32_t version, uint32_t record, uint32_t frames, uint32_t reserved = 0) {
    std::vector<uint8_t> out(magic, magic + 8);
    put32(&out, version);
    put32(&out, record);
    put32(&out, frames);
    put32(&out, reserved);
    return out;
}

// A PSXRTI1 file with one record per button word.
std::vector<uint8_t> digital_file(const std::vector<uint16_t>& words) { return routetest::v12_file(1, words); }

struct DsRecord {
    uint16_t buttons;
    uint8_t sticks[4];
    uint8_t analog;
};

std::vector<uint8_t> dualshock_file(const std::vector<DsRecord>& records) {
    std::vector<uint8_t> out = header("PSXRTI2", 2, 12, uint32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        put32(&out, uint32_t(i + 1));
        out.push_back(uint8_t(records[i].buttons));
        out.push_back(uint8_t(records[i].buttons >> 8));
        out.insert(out.end(), records[i].sticks, records[i].sticks + 4);
        out.push_back(records[i].analog);
        out.push_back(0);
    }
    return out;
}

const char* read_digital(const std::vector<uint8_t>& bytes, std::vector<InputRouteStep>* steps, uint32_t* frames) {
    return routetest::read_route(input_route_read, kInputRouteReaderSteps, bytes, steps, frames);
}

class InputRoutes : public ::testing::Test {
protected:
    void SetUp() override { reset_debug_commands(); }
    void TearDown() override { reset_debug_commands(); }

    // The route file `name` in the scratch folder, holding `bytes`.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        return routetest::write_file(dir_.file(name), bytes);
    }
    testsupport::ScratchDir dir_{"debug_routes"};
};

TEST_F(InputRoutes, EqualFramesMergeIntoSteps) {
    std::vector<InputRouteStep> steps;
    uint32_t frames = 0;
    EXPECT_EQ(read_digital(digital_file({0xFFBF, 0xFFBF, 0xFFDF}), &steps, &frames), nullptr);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(frames, 3u);
    EXPECT_EQ(steps[0].count, 2u);
    EXPECT_EQ(steps[0].buttons, 0xFFBF);
    EXPECT_EQ(steps[1].count, 1u);
    EXPECT_EQ(steps[1].buttons, 0xFFDF);
}

TEST_F(InputRoutes, DigitalReaderRefusals) {
    std::vector<uint8_t> wrong_sequence = digital_file({1, 2});
    wrong_sequence[24 + 8] = 3;  // record 3 after record 1
    std::vector<uint8_t> reserved_byte = digital_file({1});
    reserved_byte[24 + 7] = 1;
    std::vector<uint8_t> trailing = digital_file({1});
    trailing.push_back(0);
    std::vector<uint8_t> short_record = digital_file({1, 2});
    short_record.pop_back();
    std::vector<uint8_t> v3 = digital_file({1});
    v3[6] = '3';
    routetest::expect_refusals(read_digital, {
        {std::vector<uint8_t>(23, 0), "short header"},
        {v3, "header identity"},
        {header("PSXRTI1", 2, 8, 1), "header identity"},
        {header("PSXRTI1", 1, 12, 1), "header identity"},
        {header("PSXRTI1", 1, 8, 0), "frame count"},
        {header("PSXRTI1", 1, 8, 1000001), "frame count"},
        {header("PSXRTI1", 1, 8, 1, 7), "frame count"},
        {short_record, "short record"},
        {wrong_sequence, "record sequence/reserved"},
        {reserved_byte, "record sequence/reserved"},
        {trailing, "trailing bytes/read error"},
    });
}

TEST_F(InputRoutes, StepCapacityIs65536) {
    std::vector<uint16_t> words(65536);
    for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i & 1);
    std::vector<InputRouteStep> steps;
    uint32_t frames = 0;
    EXPECT_EQ(read_digital(digital_file(words), &steps, &frames), nullptr);
    EXPECT_EQ(steps.size(), 65536u);
    words.push_back(0);
    EXPECT_STREQ(read_digital(digital_file(words), &steps, &frames), "step capacity");
}

TEST_F(InputRoutes, DualshockReaderMergesWholeRecords) {
    std::vector<InputDualshockStep> steps(kInputRouteReaderSteps);
    uint32_t count = 0, frames = 0;
    FILE* file = memory_file(dualshock_file({{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0},
                                             {0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0},
                                             {0xFFFF, {0x80, 0x81, 0x80, 0x80}, 0},
                                             {0xFFFF, {0x80, 0x81, 0x80, 0x80}, 1}}));
    EXPECT_EQ(input_dualshock_route_read(file, steps.data(), &count, &frames), nullptr);
    std::fclose(file);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(steps[0].count, 2u);
    EXPECT_EQ(steps[2].analog, 1);

    file = memory_file(dualshock_file({{0xFFFF, {0, 0, 0, 0}, 2}}));
    EXPECT_STREQ(input_dualshock_route_read(file, steps.data(), &count, &frames), "record sequence/button/reserved");
    std::fclose(file);
    file = memory_file(header("PSXRTI2", 2, 12, 0));
    EXPECT_STREQ(input_dualshock_route_read(file, steps.data(), &count, &frames), "frame count/reserved");
    std::fclose(file);
    EXPECT_EQ(count, 0u);
}

TEST_F(InputRoutes, PreloadedRoutePlaysIntoPortOne) {
    const std::string path = write("route.rti", digital_file({0xFFFF, 0xBFFF, 0xBFFF, 0xFFEF}));
    ASSERT_EQ(debug_server_preload_input_route(path.c_str()), 1);
    EXPECT_EQ(debug_server_preload_input_route(path.c_str()), 0);  // one route only
    std::vector<int> words;
    for (int i = 0; i < 6; ++i) words.push_back(debug_server_get_input_override());
    EXPECT_EQ(words, (std::vector<int>{0xFFFF, 0xBFFF, 0xBFFF, 0xFFEF, 0xFFFF, 0xFFFF}));
    EXPECT_EQ(debug_server_input_route_consumed(), 6u);
    EXPECT_EQ(debug_server_get_input_override_port2(), -1);
    EXPECT_EQ(debug_server_seek_input_route(1), 0);  // the route ended
}

TEST_F(InputRoutes, SeekLandsInsideTheRightStep) {
    std::vector<uint16_t> words(5, 0xFFFF);
    words.insert(words.end(), 3, 0xFFFE);
    words.push_back(0xFFFD);
    const std::string path = write("seek.rti", digital_file(words));
    ASSERT_EQ(debug_server_preload_input_route(path.c_str()), 1);
    ASSERT_EQ(debug_server_seek_input_route(5), 1);
    EXPECT_EQ(debug_server_input_route_consumed(), 5u);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFD);
    ASSERT_EQ(debug_server_seek_input_route(0), 0);  // ended: nothing to move
}

TEST_F(InputRoutes, PreloadRefusals) {
    EXPECT_EQ(debug_server_preload_input_route(dir_.file("missing.rti").c_str()), 0);
    std::vector<uint8_t> bad = digital_file({1});
    bad.push_back(0);
    EXPECT_EQ(debug_server_preload_input_route(write("bad.rti", bad).c_str()), 0);
    EXPECT_EQ(debug_server_get_input_override(), -1);  // a rejected route leaves none loaded
    const std::string analog = write("analog.rti", dualshock_file({{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 1}}));
    EXPECT_EQ(debug_server_preload_input_route(analog.c_str()), 0);
    {
        testsupport::ScopedEnv clock("PSX_INPUT_UPDATE_CLOCK", "0,0,0,0,0,0,0,10,10,0,0,0");
        const std::string neutral = write("neutral.rti", dualshock_file({{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0}}));
        EXPECT_EQ(debug_server_preload_input_route(neutral.c_str()), 0);
    }
    debug_server_record_frame(0);  // past frame 0 nothing preloads
    EXPECT_EQ(debug_server_preload_input_route(write("late.rti", digital_file({1})).c_str()), 0);
}

TEST_F(InputRoutes, DualshockRouteFeedsSticksAndButtons) {
    testsupport::ScopedEnv mode("PSX_INPUT_ROUTE_MODE_MODEL", "octoshock-2.4.2");
    const std::string path = write("ds.rti", dualshock_file({{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 0},
                                                             {0xFFFE, {0x00, 0xFF, 0x10, 0x80}, 1}}));
    ASSERT_EQ(debug_server_preload_input_route(path.c_str()), 1);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFF);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFE);
    EXPECT_EQ(debug_server_apply_dualshock_input(0xFFFE), 1);
    EXPECT_EQ(debug_server_get_input_override(), 0xFFFF);  // past the end: released
}

}  // namespace

}  // namespace input_routes_test
