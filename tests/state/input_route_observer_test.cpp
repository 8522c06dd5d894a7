// Input-route observer: the capture folder's rows, pictures and records, its digests, the release
// capture's refusals, and the fatal end of a delivery that differs from the route.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devices/sio/memcard.h"
#include "devices/sio/sio.h"
#include "route_files.h"
#include "runtime/sha256.h"
#include "state/input_routes/input_route_observer.h"
#include "state/input_routes/input_route_session.h"
#include "support/scratch_dir.h"

namespace input_route_observer_test {

namespace {

using testsupport::ScopedEnv;

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string words_sha(const std::vector<uint16_t>& words) {
    std::string bytes;
    for (uint16_t w : words) {
        bytes.push_back(char(w & 0xFF));
        bytes.push_back(char(w >> 8));
    }
    uint8_t d[32];
    psx_sha256_compute(bytes.data(), bytes.size(), d);
    char hex[65];
    psx_sha256_hex(d, hex);
    return hex;
}

// Death tests re-run the binary: other tests may leave threads behind that a fork would copy.
class ThreadsafeDeaths {
public:
    ThreadsafeDeaths() : style_(GTEST_FLAG_GET(death_test_style)) { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    ~ThreadsafeDeaths() { GTEST_FLAG_SET(death_test_style, style_); }

private:
    std::string style_;
};

class InputRouteObserverTest : public ::testing::Test {
protected:
    void SetUp() override {
        input_route_observer_reset();
        input_route_session_reset();
    }
    void TearDown() override {
        input_route_observer_reset();
        input_route_session_reset();
    }
    testsupport::ScratchDir dir_{"route_observer"};
    ScopedEnv capture_{"PSX_INPUT_ROUTE_CAPTURE_DIR", dir_.path().string().c_str()};
    ScopedEnv terminal_{"PSX_SOURCE_TERMINAL_RETURN", "1"};
    ScopedEnv tail_{"PSX_INPUT_ROUTE_NEUTRAL_TAIL", nullptr};
    ScopedEnv every_{"PSX_INPUT_ROUTE_CAPTURE_EVERY", nullptr};
    ScopedEnv card1_{"PSX_INPUT_ROUTE_CARD1_SHA256", nullptr};
    ScopedEnv card2_{"PSX_INPUT_ROUTE_CARD2_SHA256", nullptr};
};

// 100 input frames and a neutral tail of 130: rows at 0, 100, 120, 180 and 230.
TEST_F(InputRouteObserverTest, RowsPicturesAndRecordsOfADigitalRun) {
    tail_.set("130");
    ASSERT_EQ(input_route_observer_init(100), 1);
    std::vector<uint16_t> supplied;
    testing::internal::CaptureStdout();
    for (uint32_t f = 0;; ++f) {
        input_route_observer_boundary(f, 1000 + f);
        if (input_route_observer_terminal_frame() != 0) break;
        const uint16_t word = f < 100 ? uint16_t(f % 3 == 0 ? 0xFFEF : 0xFFFF) : 0xFFFF;
        if (f < 100) supplied.push_back(word);
        input_route_observer_input(word);
        input_route_observer_applied(word, 1, 0);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(input_route_observer_terminal_frame(), 230u);
    EXPECT_NE(out.find("input_route_first_non_neutral: record=1 buttons=FFEF connected=1 analog=0\n"),
              std::string::npos);
    EXPECT_NE(out.find("input_route_complete: frames=230 words_sha256=" + words_sha(supplied) + "\n"),
              std::string::npos);

    const std::vector<std::string> rows = lines_of(read_all(dir_.path() / "checkpoints.jsonl"));
    ASSERT_EQ(rows.size(), 5u);
    const char* frames[] = {"0", "100", "120", "180", "230"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].rfind(std::string("{\"frame\":") + frames[i] + ",", 0), 0u) << rows[i];
        EXPECT_TRUE(std::filesystem::exists(dir_.path() / (std::string("frame-000") +
                                                            std::string(3 - std::strlen(frames[i]), '0') + frames[i] +
                                                            ".png")));
    }
    EXPECT_NE(rows[1].find("\"applied_words_sha256\":\"" + words_sha(supplied) + "\",\"supplied_words_sha256\":\"" +
                           words_sha(supplied) + "\",\"sio_samples\":100,\"input_frames\":100,\"neutral_tail_ticks\":0"),
              std::string::npos)
        << rows[1];
    EXPECT_NE(rows[4].find("\"neutral_tail_ticks\":130"), std::string::npos);
    EXPECT_EQ(read_all(dir_.path() / "input-end.json"),
              "{\"frame\":100,\"applied_words_sha256\":\"" + words_sha(supplied) +
                  "\",\"neutral_tail_ticks_planned\":130}\n");
    const std::string done = read_all(dir_.path() / "complete.json");
    EXPECT_EQ(done.rfind("{\"frame\":230,\"input_frames\":100,\"neutral_tail_ticks\":130,\"stop_reason\":"
                         "\"declared_observation_end_before_next_sample\",",
                         0),
              0u);
    const std::string slices = read_all(dir_.path() / "slice-diag.json");
    EXPECT_EQ(slices.rfind("{\"schema\":\"psx-slice-diag-v2\",\"scope\":\"composed counters; legacy phase/deadline "
                           "histograms not collected\",\"precise_slice_enabled\":0,\"slices_fired\":",
                           0),
              0u)
        << slices;
    EXPECT_NE(slices.find(",\"block_facts_cache\":{\"hits\":0,\"fills\":0,\"uncached\":0}}\n"), std::string::npos);
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
    const std::string png = read_all(dir_.path() / "frame-000000.png");
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(InputRouteObserverTest, ReleaseCaptureOfAnAdmittedRoute) {
    const std::string route = routetest::write_file(dir_.file("r.rti"), routetest::v12_file(1, {0xFFFE, 0xFFFD}));
    const testsupport::ScratchDir out("route_capture");
    capture_.set(out.path().string().c_str());
    sio_set_pad_connected(0, 1);
    sio_set_pad_analog(0, 0, 0x80, 0x80, 0x80, 0x80);
    testing::internal::CaptureStdout();
    ASSERT_EQ(input_route_session_admit(route.c_str()), 1);
    int word = 0;
    for (int frame = 0; frame < 4; ++frame) {
        word = input_route_session_release_override();
        sio_set_pad_state_slot(0, uint16_t(word));
    }
    const std::string stdout_text = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stdout_text.rfind("input_route_capture: product=release frames=2\n", 0), 0u) << stdout_text;
    EXPECT_EQ(input_route_observer_terminal_frame(), 2u);
    EXPECT_EQ(word, 0xFFFD);  // held after the terminal frame
    EXPECT_TRUE(std::filesystem::exists(out.path() / "complete.json"));
    EXPECT_EQ(lines_of(read_all(out.path() / "checkpoints.jsonl")).size(), 2u);  // frames 0 and 2
}

TEST_F(InputRouteObserverTest, ReleaseCaptureRefusals) {
    testing::internal::CaptureStderr();
    {
        ScopedEnv watch("PSX_INPUT_ROUTE_WATCH_U16", "0x10");
        EXPECT_EQ(release_capture_begin("r.rti", 10, 0), 0);
    }
    {
        ScopedEnv cpu("PSX_INPUT_ROUTE_CPU_STATE", "0");
        std::ofstream(dir_.file("complete.json")) << "{}\n";
        EXPECT_EQ(release_capture_begin("r.rti", 10, 0), 0);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "input route rejected: PSX_INPUT_ROUTE_WATCH_U16 needs the diagnostic product; a release product "
              "honours PSX_INPUT_ROUTE_CAPTURE_DIR and PSX_INPUT_ROUTE_CAPTURE_EVERY only (r.rti)\n"
              "input route rejected: the capture directory already holds a finished capture (r.rti)\n");
    std::filesystem::remove(dir_.file("complete.json"));
    every_.set("0");
    testing::internal::CaptureStderr();
    EXPECT_EQ(release_capture_begin("r.rti", 10, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "input route rejected: the capture directory or interval is not valid (r.rti)\n");
    capture_.set(nullptr);
    EXPECT_EQ(release_capture_begin("r.rti", 10, 0), 1);
}

TEST_F(InputRouteObserverTest, StartRules) {
    EXPECT_EQ(input_route_observer_init(0), 0);
    terminal_.set("yes");
    EXPECT_EQ(input_route_observer_init(5), 0);
    terminal_.set("1");
    ASSERT_EQ(input_route_observer_init(5), 1);
    EXPECT_EQ(input_route_observer_init(5), 0);  // one start per process
    EXPECT_EQ(input_route_observer_output("checkpoints.jsonl"), nullptr);  // exists already
    FILE* own = input_route_observer_output("report.json");
    ASSERT_NE(own, nullptr);
    std::fclose(own);
}

TEST_F(InputRouteObserverTest, CardIdentityMustMatchThePresentCard) {
    const ThreadsafeDeaths deaths;
    card2_.set(std::string(64, 'a').c_str());
    EXPECT_EXIT(input_route_observer_init(5), ::testing::ExitedWithCode(3),
                "input route observation failed: initial card presence differs");
}

// A card in slot 1 is read and hashed; the identity given for it must be that digest.
TEST_F(InputRouteObserverTest, APresentCardIsHashedAndComparedWithItsIdentity) {
    const ThreadsafeDeaths deaths;
    const testsupport::ScratchDir cards{"route_observer_cards"};
    memcard_reset_all();
    memcard_init(cards.path().c_str());
    ASSERT_EQ(memcard_is_present(0), 1);
    std::vector<uint8_t> image(131072);
    ASSERT_EQ(memcard_export_raw(0, image.data()), 0);
    uint8_t digest[32];
    psx_sha256_compute(image.data(), image.size(), digest);
    char hex[65];
    psx_sha256_hex(digest, hex);
    card1_.set(std::string(64, 'b').c_str());
    EXPECT_EXIT(input_route_observer_init(5), ::testing::ExitedWithCode(3),
                "input route observation failed: loaded initial card bytes differ");
    card1_.set(hex);
    ASSERT_EQ(input_route_observer_init(5), 1);
    const std::string json = read_all(dir_.path() / "initial-cards.json");
    memcard_reset_all();
    EXPECT_EQ(json.rfind("{\"card1_present\":true,\"card2_present\":true,\"card1_sha256\":\"" + std::string(hex) +
                             "\",\"card2_sha256\":\"",
                         0),
              0u)
        << json;
    EXPECT_NE(json.find(",\"bytes\":262144}\n"), std::string::npos) << json;
}

TEST_F(InputRouteObserverTest, DeliveryThatDiffersEndsWithStatusThree) {
    const ThreadsafeDeaths deaths;
    ASSERT_EQ(input_route_observer_init(5), 1);
    input_route_observer_boundary(0, 0);
    input_route_observer_input(0xFFFE);
    EXPECT_EXIT(input_route_observer_applied(0xFFFF, 1, 0), ::testing::ExitedWithCode(3),
                "input route observation failed: SIO delivery differs from digital route");
    EXPECT_EXIT(input_route_observer_boundary(1, 1), ::testing::ExitedWithCode(3),
                "boundary does not follow exact SIO delivery count");
    EXPECT_EXIT(input_route_observer_dualshock_input(0xFFFF, 0x80808080u, 0), ::testing::ExitedWithCode(3),
                "invalid DualShock sample sequence");
}

TEST_F(InputRouteObserverTest, TwoPadDigestsAndPostInputNeutrality) {
    ASSERT_EQ(input_route_observer_two_digital_init(1), 1);
    input_route_observer_boundary(0, 0);
    input_route_observer_input(0xFFFE);
    input_route_observer_port2_input(0xFFFD);
    input_route_observer_applied(0xFFFE, 1, 0);
    input_route_observer_port2_applied(0xFFFD, 1, 0);
    testing::internal::CaptureStdout();
    input_route_observer_boundary(1, 1);
    testing::internal::GetCapturedStdout();
    const std::string end = read_all(dir_.path() / "complete.json");
    EXPECT_NE(end.find(",\"port_layout\":\"two-digital\",\"applied_port2_words_sha256\":\"" + words_sha({0xFFFD}) +
                       "\",\"supplied_port2_words_sha256\":\"" + words_sha({0xFFFD}) + "\"}\n"),
              std::string::npos)
        << end;
}

// Under a full audit every DualShock application is tied to its source frame and each boundary
// appends a 32-byte row.
TEST_F(InputRouteObserverTest, FullAuditOfADualshockRun) {
    ScopedEnv audit("PSX_INPUT_ROUTE_FULL_AUDIT", "1");
    ASSERT_EQ(input_route_observer_dualshock_init(2), 1);
    const uint32_t supplied[2] = {0x80FF0080u, 0x80808080u};  // b0..b3 low byte first
    testing::internal::CaptureStdout();
    for (uint32_t f = 0; f <= 2; ++f) {
        input_route_observer_boundary(f, 50 + f);
        if (f == 2) break;
        input_route_observer_source_frame(f + 1);
        input_route_observer_dualshock_input(0xFFFE, supplied[f], 0);
        // The pad holds s0 = b1, s1 = b0, s2 = b3, s3 = b2, each through the axis model (255 -> 254).
        const uint8_t b0 = uint8_t(supplied[f]), b1 = uint8_t(supplied[f] >> 8), b2 = uint8_t(supplied[f] >> 16),
                      b3 = uint8_t(supplied[f] >> 24);
        auto axis = [](uint8_t v) { return uint32_t((v * 65280u + 32767u) / 65535u); };
        const uint32_t pad = axis(b1) | axis(b0) << 8 | axis(b3) << 16 | axis(b2) << 24;
        input_route_observer_dualshock_applied(0xFFFE, pad, 1, 1, 1);
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(input_route_observer_terminal_frame(), 2u);
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "applied-input-boundaries.bin"), 64u);
    const std::string rows = read_all(dir_.path() / "applied-input-boundaries.bin");
    EXPECT_EQ(uint8_t(rows[32]), 2);   // route frame of the second row
    EXPECT_EQ(uint8_t(rows[36]), 52);  // its runtime frame
    EXPECT_EQ(uint8_t(rows[16 + 4]), 254);
    const std::string done = read_all(dir_.path() / "complete.json");
    for (const char* part : {"\"full_applied_original_frames\":2,", "\"tail_applied_frames\":0,",
                             "\"runtime_boundary_rows\":2,\"first_delivery_end_runtime_frame\":51,"
                             "\"last_delivery_end_runtime_frame\":52,",
                             "\"controller_profile\":\"nymashock-2.9.1-dualshock-neutral-analog\"",
                             "\"guest_analog_mode\":1}"}) {
        EXPECT_NE(done.find(part), std::string::npos) << part << "\n" << done;
    }
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "initial-cards.json"));
}

}  // namespace

}  // namespace input_route_observer_test
