// "Smooth motion" in the product: the gte_spin guest program turns a textured cube at 30 frames a
// second in an OpenGL window under an X server, with the render thread, frame generation forced
// on and a 120 Hz display rate. Between two real frames three generated frames are shown: the
// status counts them, a screenshot burst names them 'g' between the 'r' frames, and the cube of a
// generated frame lies between the cubes of the real frames around it.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/guest_disc.h"
#include "support/x_server.h"

namespace frame_generation_product_test {

namespace {

namespace fs = std::filesystem;

constexpr int kBurst = 16;

long long number_of(const std::string& reply, const std::string& key) {
    const size_t at = reply.find("\"" + key + "\":");
    if (at == std::string::npos) return -1;
    return std::stoll(reply.substr(at + key.size() + 3));
}

std::string hex8(uint32_t v) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// The cube's silhouette in a picture: the leftmost and rightmost columns holding a lit pixel.
struct Extent {
    int left = -1, right = -1;
};

Extent silhouette(const DecodedImage& image) {
    Extent e;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgb[(size_t(y) * image.width + x) * 3];
            if (p[0] + p[1] + p[2] < 96) continue;
            if (e.left < 0 || int(x) < e.left) e.left = int(x);
            if (int(x) > e.right) e.right = int(x);
        }
    }
    return e;
}

struct Shot {
    char kind;  // 'g' generated, 'r' real
    DecodedImage image;
};

class FrameGenerationProduct : public ::testing::Test {
protected:
    static void SetUpTestSuite() { display_ = new testsupport::SuiteDisplay(); }
    static void TearDownTestSuite() {
        delete display_;
        display_ = nullptr;
    }
    void SetUp() override {
        if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
        const std::string iso = (install_ / "spin.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install_.path(), iso, "gte_spin", "SPIN.EXE"));
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        const std::map<std::string, std::string> env = {{"PSX_DEBUG_SERVER", "1"},
                                                        {"SDL_AUDIODRIVER", "dummy"},
                                                        {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                        {"PSX_INTERNAL_RESOLUTION", "1x"},
                                                        {"PSX_RENDER_THREAD", "1"},
                                                        {"PSX_FRAME_GEN", "1"},
                                                        {"PSX_FRAME_GEN_FORCE", "1"},
                                                        {"PSX_HOST_REFRESH_HZ", "120"},
                                                        {"PSX_PRESENT_SHOT_BURST", std::to_string(kBurst)}};
        for (int attempt = 0; attempt < 3 && !run_; ++attempt) {
            port_ = free_loopback_port();
            run_ = std::make_unique<ProgramRun>(
                PSXZORV_PROGRAM, install_.path(), install_.path(),
                std::vector<std::string>{"--no-launcher", "--renderer", "opengl", "--windowed", "--disc", iso,
                                         "--debug-port", std::to_string(port_)},
                env);
            if (!run_->wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port_),
                                       std::chrono::seconds(30))) {
                run_->send(SIGKILL);
                run_->finish();
                run_.reset();
            }
        }
        ASSERT_TRUE(run_) << "the debug server never started";
    }
    void TearDown() override {
        if (run_) {
            run_->send(SIGTERM);
            run_->finish();
        }
    }
    std::string ask(const std::string& line) { return debug_exchange(port_, line + "\n"); }

    long long guest_frames() {
        const std::string reply = ask("{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(SPIN_FRAMES_ADDR) + "\",\"len\":4}");
        const size_t at = reply.find("\"hex\":\"");
        if (at == std::string::npos || reply.size() < at + 15) return -1;
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | uint32_t(std::stoul(reply.substr(at + 7 + size_t(i) * 2, 2), nullptr, 16));
        return value;
    }

    template <typename Condition>
    bool eventually(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // One burst of presented pictures in the order they were shown.
    std::vector<Shot> burst() {
        if (ask("{\"cmd\":\"present_shot\",\"path\":\"burst\"}").find("\"ok\":true") == std::string::npos) return {};
        if (!eventually([&] { return number_of(ask("{\"cmd\":\"present_shot_seq\"}"), "wrote") == 1; })) return {};
        std::vector<std::pair<std::string, char>> files;
        for (const auto& entry : fs::directory_iterator(install_ / "screenshots")) {
            const std::string name = entry.path().filename().string();
            // burst_NN_K_fC.png
            if (name.rfind("burst_", 0) == 0 && name.size() > 10) files.emplace_back(entry.path().string(), name[9]);
        }
        std::sort(files.begin(), files.end());
        std::vector<Shot> shots;
        for (const auto& [path, kind] : files) shots.push_back({kind, decode_png(path)});
        return shots;
    }

    static testsupport::SuiteDisplay* display_;
    TempFolder install_;
    int port_ = 0;
    std::unique_ptr<ProgramRun> run_;
};
testsupport::SuiteDisplay* FrameGenerationProduct::display_ = nullptr;

TEST_F(FrameGenerationProduct, ThreeGeneratedFramesLieBetweenTwoRealOnes) {
    ASSERT_TRUE(eventually([&] { return guest_frames() > 20; })) << "the cube program never ran";
    EXPECT_TRUE(run_->wait_for_output(
        "psxzorv: Smooth motion (frame generation) on (render thread, from surplus only)\n", std::chrono::seconds(5)));
    std::string status;
    ASSERT_TRUE(eventually([&] {
        status = ask("{\"cmd\":\"frame_gen\"}");
        return number_of(status, "generated") >= 10 && number_of(status, "real") >= 10;
    })) << status;
    EXPECT_EQ(number_of(status, "enabled"), 1) << status;
    EXPECT_EQ(number_of(status, "forced"), 1) << status;
    EXPECT_EQ(number_of(status, "slots"), 4) << status;
    EXPECT_EQ(number_of(status, "last_n"), 3) << status;
    EXPECT_EQ(number_of(status, "flip_vblanks"), 2) << status;
    // Up to three generated frames for each real frame (fewer when the real frame's time comes
    // first on a loaded machine).
    EXPECT_LE(number_of(status, "generated"), 3 * number_of(status, "real") + 3) << status;

    const std::vector<Shot> shots = burst();
    ASSERT_EQ(shots.size(), size_t(kBurst));
    std::string kinds;
    for (const Shot& s : shots) kinds += s.kind;
    // Each run of generated frames between two real ones; on a loaded machine a run can be cut
    // short when the real frame's time comes first.
    int checked = 0, moved = 0;
    for (size_t r0 = kinds.find('r'); r0 != std::string::npos && r0 + 1 < kinds.size();) {
        const size_t r1 = kinds.find('r', r0 + 1);
        if (r1 == std::string::npos) break;
        const Extent a = silhouette(shots[r0].image), b = silhouette(shots[r1].image);
        ASSERT_GE(a.left, 0) << "no cube in real frame " << r0;
        ASSERT_GE(b.left, 0) << "no cube in real frame " << r1;
        for (size_t g = r0 + 1; g < r1; ++g) {
            const Extent e = silhouette(shots[g].image);
            SCOPED_TRACE("generated frame " + std::to_string(g) + " of " + kinds);
            EXPECT_GE(e.left, std::min(a.left, b.left) - 1);
            EXPECT_LE(e.left, std::max(a.left, b.left) + 1);
            EXPECT_GE(e.right, std::min(a.right, b.right) - 1);
            EXPECT_LE(e.right, std::max(a.right, b.right) + 1);
            if (shots[g].image.rgb != shots[r0].image.rgb && shots[g].image.rgb != shots[r1].image.rgb) ++moved;
            ++checked;
        }
        r0 = r1;
    }
    EXPECT_NE(kinds.find("rg"), std::string::npos) << kinds;
    EXPECT_GE(checked, 3) << kinds;
    EXPECT_GT(moved, 0) << "every generated frame repeated a real one";
}

}  // namespace

}  // namespace frame_generation_product_test
