// "Smooth motion" in the product: the gte_spin guest program flips its display at 30 frames a
// second in an OpenGL window under an X server, with the render thread, frame generation forced
// on and a 120 Hz display rate. Three generated frames are planned between two real frames, the
// status counts the frames shown and times the generated ones, a screenshot burst names the
// generated frames 'g' between the real frames 'r', and the turning cube of a generated frame lies
// between the cubes of the real frames around it. With the reprojection method, which the product
// reads once at start, generated frames are warped from the real pictures it copied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_client.h"
#include "debug/png_decode.h"
#include "frontend/program_runner.h"
#include "guest/guest.h"
#include "guest/video/gte_cube.h"
#include "support/debug_replies.h"
#include "support/debug_run.h"
#include "support/eventually.h"
#include "support/guest_disc.h"
#include "support/x_server.h"

namespace frame_generation_product_test {

namespace {

using testsupport::hex8;
using testsupport::word_of;

namespace fs = std::filesystem;

constexpr int kBurst = 16;

double decimal_of(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return -1.0;
    return std::stod(reply.substr(at + key.size() + 3));
}

// The cube's extent in a picture: the bounding box of the pixels that are not black (the cube is
// red and white on black), in window pixels; left > right when there is none.
struct Extent {
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
};

Extent cube_extent(const DecodedImage& image) {
    Extent e;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            if (p[0] + p[1] + p[2] <= 96) continue;
            e.left = std::min(e.left, int(x));
            e.right = std::max(e.right, int(x));
            e.top = std::min(e.top, int(y));
            e.bottom = std::max(e.bottom, int(y));
        }
    return e;
}

class FrameGenerationProduct : public testsupport::ProductPortTest {
protected:
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    }
    // Starts the product on the disc of the cube `program` with `method` as PSX_FRAME_GEN_METHOD
    // (empty: unset), generation forced or left to the planner, and the display refresh `refresh_hz`.
    void start(const std::string& method, bool forced = true, const std::string& refresh_hz = "120",
               const std::string& program = "gte_spin") {
        const std::string iso = (install_ / "spin.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install_.path(), iso, program, "SPIN.EXE"));
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        std::map<std::string, std::string> env = {{"PSX_DEBUG_SERVER", "1"},
                                                  {"SDL_AUDIODRIVER", "dummy"},
                                                  {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                  {"PSX_INTERNAL_RESOLUTION", "1x"},
                                                  {"PSX_RENDER_THREAD", "1"},
                                                  {"PSX_FRAME_GEN", "1"},
                                                  {"PSX_HOST_REFRESH_HZ", refresh_hz},
                                                  {"PSX_PRESENT_SHOT_BURST", std::to_string(kBurst)}};
        if (!method.empty()) env["PSX_FRAME_GEN_METHOD"] = method;
        if (forced) env["PSX_FRAME_GEN_FORCE"] = "1";
        run_ = testsupport::start_debug_run(install_, {"--no-launcher", "--renderer", "opengl", "--windowed", "--disc", iso},
                                            env, &port_);
        ASSERT_TRUE(run_) << "the debug server never started";
    }
    long long guest_frames() {
        return word_of(ask("{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(SPIN_FRAMES_ADDR) + "\",\"len\":4}"));
    }

    // The kinds of one burst of presented pictures in the order they were shown: 'g' generated, 'r'
    // real; empty when the burst was not written. `extents` receives the cube's extent in each.
    std::string burst(std::vector<Extent>* extents) {
        if (ask("{\"cmd\":\"present_shot\",\"path\":\"burst\"}").find("\"ok\":true") == std::string::npos) return "";
        if (!eventually([&] { return number_of(ask("{\"cmd\":\"present_shot_seq\"}"), "wrote") == 1; })) return "";
        std::vector<std::string> files;
        for (const auto& entry : fs::directory_iterator(install_ / "screenshots")) {
            const std::string name = entry.path().filename().string();
            // burst_NN_K_fC.png
            if (name.rfind("burst_", 0) == 0 && name.size() > 10) files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        std::string kinds;
        for (const std::string& name : files) {
            kinds += name[9];
            extents->push_back(cube_extent(decode_png((install_ / "screenshots" / name).string())));
        }
        return kinds;
    }
};

TEST_F(FrameGenerationProduct, GeneratedFramesAreShownBetweenRealOnes) {
    ASSERT_NO_FATAL_FAILURE(start(""));
    ASSERT_TRUE(eventually([&] { return guest_frames() > 20; })) << "the cube program never ran";
    EXPECT_TRUE(run_->wait_for_output(
        "psxzorv: Smooth motion (frame generation) on (render thread, from surplus only)\n"));
    std::string status;
    ASSERT_TRUE(eventually([&] {
        status = ask("{\"cmd\":\"frame_gen\"}");
        return number_of(status, "generated") >= 10 && number_of(status, "real") >= 10;
    })) << status;
    EXPECT_EQ(number_of(status, "enabled"), 1) << status;
    // Active with the render thread running while the breaker is open (no seconds left); a trip just
    // now closes it for at least a hundredth of a second, and generation waits.
    const bool breaker_open = decimal_of(status, "breaker_s") == 0.0;
    EXPECT_EQ(number_of(status, "active"), breaker_open ? 1 : 0) << status;
    if (!breaker_open) { EXPECT_GE(number_of(status, "trips"), 1) << status; }
    EXPECT_EQ(number_of(status, "forced"), 1) << status;
    EXPECT_EQ(number_of(status, "reproject"), 0) << status;
    EXPECT_EQ(number_of(status, "reprojected"), 0) << status;
    EXPECT_EQ(number_of(status, "slots"), 4) << status;
    EXPECT_EQ(number_of(status, "last_n"), 3) << status;
    EXPECT_EQ(number_of(status, "flip_vblanks"), 2) << status;
    // Up to three generated frames for each real frame (fewer when the real frame's time comes
    // first on a loaded machine).
    EXPECT_LE(number_of(status, "generated"), 3 * number_of(status, "real") + 3) << status;
    // The cube's triangles were captured and the fit found the program's turn of 0.05 rad a frame.
    EXPECT_GE(number_of(status, "prims"), 64) << status;
    EXPECT_NEAR(decimal_of(status, "cam_angle_deg"), CUBE_STEP_MRAD * 0.001 * 57.29578, 0.2) << status;
    // Generated frames are timed on the processor and, with timer queries, on the GPU.
    EXPECT_GT(number_of(status, "gen_samples"), 0) << status;
    EXPECT_GT(decimal_of(status, "gen_cpu_ms"), 0.0) << status;
    EXPECT_GT(decimal_of(status, "gen_gpu_ms"), 0.0) << status;

    std::vector<Extent> extents;
    const std::string kinds = burst(&extents);
    ASSERT_EQ(kinds.size(), size_t(kBurst)) << kinds;
    // Generated frames are shown between real ones, never two real frames of a planned pair in a row
    // once the burst is under way.
    const size_t first = kinds.find("rg");
    ASSERT_NE(first, std::string::npos) << kinds;
    EXPECT_NE(kinds.find("gr", first), std::string::npos) << kinds;

    // Each generated frame's cube lies between the cubes of the real frames before and after it
    // (within two native pixels, four window pixels: the fitted camera places the corners to about a
    // pixel), and where the real cubes' left edges lie apart,
    // some generated cube's edge lies strictly between them: the frame is not a copy of either.
    constexpr int kSlack = 4;
    int checked = 0, inside = 0;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] != 'g') continue;
        const size_t before = kinds.rfind('r', i), after = kinds.find('r', i);
        if (before == std::string::npos || after == std::string::npos) continue;
        const Extent &g = extents[i], &a = extents[before], &b = extents[after];
        ASSERT_LE(g.left, g.right) << "no cube in generated frame " << i;
        const int pairs[4][3] = {{g.left, a.left, b.left}, {g.right, a.right, b.right},
                                 {g.top, a.top, b.top}, {g.bottom, a.bottom, b.bottom}};
        for (const auto& p : pairs) {
            EXPECT_GE(p[0], std::min(p[1], p[2]) - kSlack) << "frame " << i << " of " << kinds;
            EXPECT_LE(p[0], std::max(p[1], p[2]) + kSlack) << "frame " << i << " of " << kinds;
        }
        ++checked;
        if (std::abs(a.left - b.left) >= 4 && g.left != a.left && g.left != b.left) ++inside;
    }
    EXPECT_GE(checked, 1) << kinds;
    EXPECT_GE(inside, 1) << kinds;
}

TEST_F(FrameGenerationProduct, ReprojectionWarpsTheCopiedRealPictures) {
    ASSERT_NO_FATAL_FAILURE(start("reprojection"));
    ASSERT_TRUE(eventually([&] { return guest_frames() > 20; })) << "the cube program never ran";
    std::string status;
    ASSERT_TRUE(eventually([&] {
        status = ask("{\"cmd\":\"frame_gen\"}");
        return number_of(status, "reprojected") >= 5 && number_of(status, "generated") >= 5;
    })) << status;
    EXPECT_EQ(number_of(status, "reproject"), 1) << status;
    // The warp keeps drawing them: the copies of the real pictures follow each real frame.
    const long long reprojected = number_of(status, "reprojected"), generated = number_of(status, "generated");
    ASSERT_TRUE(eventually([&] {
        status = ask("{\"cmd\":\"frame_gen\"}");
        return number_of(status, "reprojected") > reprojected + 5 && number_of(status, "generated") > generated + 5;
    })) << status;
}

// The not-planned counts by cause: breaker closed, render thread behind, held, plan of zero.
struct NotPlanned {
    unsigned long long breaker = 0, behind = 0, held = 0, zero = 0;
};
NotPlanned not_planned_of(const std::string& status) {
    NotPlanned n;
    const size_t at = status.find("\"np\":[");
    if (at != std::string::npos)
        std::sscanf(status.c_str() + at, "\"np\":[%llu,%llu,%llu,%llu]", &n.breaker, &n.behind, &n.held, &n.zero);
    return n;
}

TEST_F(FrameGenerationProduct, ThePlannerGeneratesFromTheSurplusOfASlowGame) {
    // The cube at 15 frames a second on a 120 Hz display: eight refreshes per real frame, of which
    // the planner fills those that the real frame's cost leaves room for.
    ASSERT_NO_FATAL_FAILURE(start("", false, "120", "gte_spin_slow"));
    ASSERT_TRUE(eventually([&] { return guest_frames() > 10; })) << "the cube program never ran";
    // The planner is watched for a minute or until it decided 400 times, whichever comes first: a
    // guest slowed to a few pictures a second on a loaded machine decides far fewer times, and what
    // was seen by then decides.
    constexpr long long kEnoughRefusals = 400;
    // The planner weighs each real frame by the costs as they stand then: on a loaded machine they
    // rise and fall while it decides, so the dearest real frame seen while watching decides below.
    const double period_ms = 4 * 1000.0 / 59.94, share_ms = 0.85 * period_ms;
    double dearest_ms = 0;
    std::string status;
    testsupport::eventually(
        [&] {
            status = ask("{\"cmd\":\"frame_gen\"}");
            dearest_ms = std::max(dearest_ms, 4 * decimal_of(status, "real_ms") + decimal_of(status, "swap_ms"));
            return number_of(status, "generated") >= 1 || number_of(status, "not_planned") >= kEnoughRefusals;
        },
        std::chrono::seconds(60));
    EXPECT_EQ(number_of(status, "forced"), 0) << status;
    EXPECT_EQ(number_of(status, "slots"), 8) << status;
    EXPECT_EQ(number_of(status, "flip_vblanks"), 4) << status;
    if (number_of(status, "generated") == 0) {
        ASSERT_GE(number_of(status, "not_planned"), 1) << "the planner saw none of the real frames: " << status;
        // Every refusal is the plan's or a behind render thread's.
        const NotPlanned n = not_planned_of(status);
        EXPECT_EQ(n.breaker + n.held, 0u) << status;
        // Real frames too costly for this machine to leave a third of the share (the first plan has
        // no cost estimate yet), at some time while the planner decided.
        if (dearest_ms > share_ms * 2.0 / 3.0 - 1.0)
            GTEST_SKIP() << "this machine's real frames left no room for a generated one (" << dearest_ms
                         << " ms at the dearest): " << status;
        // Cheap real frames, and still nothing generated after the planner decided enough times.
        ASSERT_LT(number_of(status, "not_planned"), kEnoughRefusals)
            << "the real frames left room, and the planner generated nothing: " << status;
        GTEST_SKIP() << "the guest ran too slowly here for the planner to decide enough times: " << status;
    }
    EXPECT_GE(number_of(status, "real"), 1) << "the real frame is shown after its generated ones: " << status;
    EXPECT_GE(number_of(status, "prims"), 64) << "the fit saw the cube: " << status;
}

TEST_F(FrameGenerationProduct, AfterATripTheBreakerRefusesToPlan) {
    // Generated frames cost the render thread time the guest may then miss its frame by (under
    // llvmpipe it does): the breaker trips and planning stops until it reopens.
    ASSERT_NO_FATAL_FAILURE(start("", false, "120", "gte_spin_slow"));
    ASSERT_TRUE(eventually([&] { return guest_frames() > 10; })) << "the cube program never ran";
    // Watched for a minute: a machine that never trips in that time cannot show the breaker.
    std::string status;
    testsupport::eventually(
        [&] {
            status = ask("{\"cmd\":\"frame_gen\"}");
            return number_of(status, "trips") >= 1;
        },
        std::chrono::seconds(60));
    if (number_of(status, "trips") < 1) GTEST_SKIP() << "generation never made the guest late here: " << status;
    EXPECT_EQ(number_of(status, "trips"), number_of(status, "trips_late") + number_of(status, "trips_backed_up"))
        << status;
    EXPECT_TRUE(status.find("\"last_trip\":\"guest late\"") != std::string::npos ||
                status.find("\"last_trip\":\"queue backed up\"") != std::string::npos)
        << status;
    EXPECT_GE(number_of(status, "generated"), 1) << "a trip needs generation shortly before: " << status;
    EXPECT_LT(number_of(status, "ceiling"), 15) << "the trip lowered the ceiling: " << status;
    ASSERT_TRUE(eventually([&] {
        status = ask("{\"cmd\":\"frame_gen\"}");
        return not_planned_of(status).breaker >= 1;
    })) << "the closed breaker refuses the next plans: " << status;
}

TEST_F(FrameGenerationProduct, ThePlannerGeneratesNothingWhenTheDisplayIsNoFasterThanTheGame) {
    // A 30 Hz display for the 30 frames a second of the cube: one display refresh per real frame,
    // so no generated frame fits between two real ones, however cheap they are.
    ASSERT_NO_FATAL_FAILURE(start("", false, "30"));
    ASSERT_TRUE(eventually([&] { return guest_frames() > 20; })) << "the cube program never ran";
    std::string status;
    ASSERT_TRUE(eventually([&] {
        status = ask("{\"cmd\":\"frame_gen\"}");
        return number_of(status, "not_planned") >= 20;
    })) << status;
    EXPECT_EQ(number_of(status, "enabled"), 1) << status;
    EXPECT_EQ(number_of(status, "forced"), 0) << status;
    EXPECT_EQ(number_of(status, "slots"), 1) << status;
    EXPECT_EQ(number_of(status, "last_n"), 0) << status;
    EXPECT_EQ(number_of(status, "generated"), 0) << status;
    EXPECT_EQ(number_of(status, "trips"), 0) << "nothing generated, nothing to trip over: " << status;
    EXPECT_NE(status.find("\"noplan_why\":\"\""), std::string::npos) << "the pair was usable: " << status;
    // Refused by the plan (or, on a loaded machine, because the render thread was behind), never by
    // the breaker or a hold.
    const NotPlanned n = not_planned_of(status);
    EXPECT_EQ(n.breaker, 0u) << status;
    EXPECT_EQ(n.held, 0u) << status;
    EXPECT_GT(n.zero, 0u) << status;
    // The counters are read one by one while the render thread counts on.
    EXPECT_NEAR(double(n.breaker + n.behind + n.held + n.zero), double(number_of(status, "not_planned")), 1.0)
        << status;
}

}  // namespace

}  // namespace frame_generation_product_test
