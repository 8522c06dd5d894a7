// The three renderers on random GP0 streams: the product runs the gp0_streams guest program from a
// disc in a window under its own Xvfb, once per renderer at internal scale 1 with CPU-authoritative
// dual mode off; after each batch of streams every tile is read back from VRAM through the debug
// port. OpenGL and Vulkan are compared with the software renderer per primitive kind: the share of
// a tile's pixels that differ, and the pixels whose mask bit differs (another texel or pixel chosen).
// OpenGL runs with its dithering off, as the software renderer never dithers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "debug/debug_client.h"
#include "frontend/program_runner.h"
#include "guest/video/gp0_streams.h"
#include "support/debug_replies.h"
#include "support/eventually.h"
#include "support/guest_disc.h"
#include "support/x_server.h"

namespace renderer_streams_test {

namespace {

using testsupport::hex8;

namespace fs = std::filesystem;

// Batches of 24 streams drawn per renderer: 3 hold 6 or 7 seeds of each of the eleven kinds. A
// longer run is asked for with RENDERER_STREAMS_BATCHES (92 batches hold 200 seeds of each kind;
// PSX_ switches are cleared between tests, hence the name).
int batches() {
    const char* text = std::getenv("RENDERER_STREAMS_BATCHES");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 && n < 256 ? n : 3;
}

constexpr const char* kKindNames[STREAMS_KINDS] = {
    "flat triangles", "Gouraud triangles", "untextured quads", "textured triangles", "textured quads",
    "texture windows", "lines", "polylines", "rectangles", "fills, copies, uploads", "textured shapes"};

using Tile = std::vector<uint16_t>;

// One product run of the streams on a renderer: the tiles of every stream, in stream order.
class StreamsRun {
public:
    StreamsRun(const std::string& renderer, std::map<std::string, std::string> env) : renderer_(renderer), env_(env) {}

    void draw(std::vector<Tile>& tiles) {
        testsupport::XServer x;
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        const std::string iso = (install_ / "streams.iso").string();
        ASSERT_TRUE(testsupport::master_guest_disc(install_.path(), iso, "gp0_streams", "STREAMS.EXE"));
        write_file(install_ / "bios" / "openbios.bin", read_file(PSXZORV_OPENBIOS));
        port_ = free_loopback_port();
        const std::vector<std::string> args = {"--disc", iso, "--renderer", renderer_, "--debug-port",
                                               std::to_string(port_)};
        std::map<std::string, std::string> env = {{"DISPLAY", x.display()},
                                                  {"SDL_VIDEODRIVER", "x11"},
                                                  {"SDL_AUDIODRIVER", "dummy"},
                                                  {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                                  {"PSX_NO_LAUNCHER", "1"},
                                                  {"PSX_INTERNAL_RESOLUTION", "1x"},
                                                  {"PSX_DEBUG_SERVER", "1"}};
        env.insert(env_.begin(), env_.end());
        run_ = std::make_unique<ProgramRun>(PSXZORV_PROGRAM, install_.path(), install_.path(), args, env);
        ASSERT_TRUE(run_->wait_for_output("psxzorv: debug server LISTENING on 127.0.0.1:" + std::to_string(port_)))
            << "the debug server never started";
        ASSERT_TRUE(testsupport::eventually([&] { return read_word(STREAMS_MAGIC_ADDR) == STREAMS_MAGIC; }))
            << "the streams program never started";
        for (int b = 0; b < batches(); ++b) {
            // write_ram stores a byte: the count stays below 256.
            ask("{\"cmd\":\"write_ram\",\"addr\":\"" + hex8(STREAMS_GO_ADDR) + "\",\"val\":\"" + hex8(uint32_t(b + 1)) +
                "\"}");
            ASSERT_TRUE(testsupport::eventually([&] { return read_word(STREAMS_DONE_ADDR) == b + 1; })) << "batch " << b;
            for (int t = 0; t < STREAMS_TILES; ++t) {
                tiles.push_back(read_tile((t % STREAMS_TILE_COLUMNS) * STREAMS_TILE, (t / STREAMS_TILE_COLUMNS) * STREAMS_TILE));
                ASSERT_EQ(tiles.back().size(), size_t(STREAMS_TILE * STREAMS_TILE)) << "tile " << t << " of batch " << b;
            }
        }
    }

    ~StreamsRun() {
        if (!run_) return;
        run_->send(SIGTERM);
        const RunResult& r = run_->finish();
        EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    }

private:
    std::string ask(const std::string& line) { return debug_exchange(port_, line + "\n"); }

    // The little-endian word at `address`, or -1.
    long long read_word(uint32_t address) {
        const std::string reply = ask("{\"cmd\":\"read_ram\",\"addr\":\"" + hex8(address) + "\",\"len\":4}");
        const size_t at = reply.find("\"hex\":\"");
        if (at == std::string::npos || reply.size() < at + 15) return -1;
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | uint32_t(std::stoul(reply.substr(at + 7 + size_t(i) * 2, 2), nullptr, 16));
        return value;
    }

    Tile read_tile(int x, int y) {
        const std::string reply = ask("{\"cmd\":\"vram_peek\",\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                                      ",\"w\":128,\"h\":128}");
        Tile tile;
        const size_t at = reply.find("\"hex\":\"");
        if (at == std::string::npos || reply.size() < at + 7 + STREAMS_TILE * STREAMS_TILE * 4) return tile;
        for (size_t i = 0; i < size_t(STREAMS_TILE * STREAMS_TILE); ++i)
            tile.push_back(uint16_t(std::stoul(reply.substr(at + 7 + i * 4, 4), nullptr, 16)));
        return tile;
    }

    std::string renderer_;
    std::map<std::string, std::string> env_;
    TempFolder install_;
    int port_ = 0;
    std::unique_ptr<ProgramRun> run_;
};

struct KindFigures {
    double share_sum = 0, worst = 0;
    int streams = 0;
    long differences = 0, mask_differences = 0;
    std::vector<size_t> differing_streams;
};

// Per kind: the mean and worst share of a tile's pixels that differ from the software renderer's.
std::vector<KindFigures> compare(const std::vector<Tile>& software, const std::vector<Tile>& other) {
    std::vector<KindFigures> kinds(STREAMS_KINDS);
    for (size_t s = 0; s < software.size() && s < other.size(); ++s) {
        KindFigures& k = kinds[s % STREAMS_KINDS];
        long differing = 0;
        for (size_t i = 0; i < software[s].size(); ++i) {
            differing += software[s][i] != other[s][i];
            k.mask_differences += ((software[s][i] ^ other[s][i]) & 0x8000) != 0;
        }
        k.differences += differing;
        if (differing > 0) k.differing_streams.push_back(s);
        const double share = 100.0 * double(differing) / double(software[s].size());
        k.share_sum += share;
        k.worst = std::max(k.worst, share);
        ++k.streams;
    }
    return kinds;
}

// No pixel of any kind differs, mask bit included; a failure names the streams that differ.
void expect_equal_to_software(const char* renderer, const std::vector<Tile>& software, const std::vector<Tile>& other) {
    ASSERT_EQ(other.size(), software.size());
    const std::vector<KindFigures> kinds = compare(software, other);
    for (int kind = 0; kind < STREAMS_KINDS; ++kind) {
        const KindFigures& k = kinds[size_t(kind)];
        std::printf("%-8s %-24s %7.3f %% (worst %6.2f %%), %ld pixels differ, mask bits in %ld\n", renderer,
                    kKindNames[kind], k.share_sum / k.streams, k.worst, k.differences, k.mask_differences);
        std::string streams;
        for (size_t s : k.differing_streams) streams += " " + std::to_string(s);
        EXPECT_EQ(k.differences, 0) << renderer << ": " << kKindNames[kind] << ", streams" << streams;
        EXPECT_EQ(k.mask_differences, 0) << renderer << ": " << kKindNames[kind];
    }
}

TEST(RendererStreams, OpenGLAndVulkanDrawWhatTheSoftwareRendererDraws) {
    if (!PSXZORV_HAVE_GUEST) GTEST_SKIP() << "no guest compiler";
    std::vector<Tile> software, opengl, vulkan;
    StreamsRun("software", {}).draw(software);
    ASSERT_FALSE(HasFatalFailure());
    StreamsRun("opengl", {{"PSX_DITHERING", "0"}}).draw(opengl);
    ASSERT_FALSE(HasFatalFailure());
    StreamsRun("vulkan", {}).draw(vulkan);
    ASSERT_FALSE(HasFatalFailure());
    // The streams differ from each other: a guest that drew nothing would pass every comparison.
    ASSERT_GT(compare(software, std::vector<Tile>(software.rbegin(), software.rend()))[0].share_sum, 0);
    // Every kind matches at 200 seeds too.
    expect_equal_to_software("opengl", software, opengl);
    expect_equal_to_software("vulkan", software, vulkan);
}

}  // namespace

}  // namespace renderer_streams_test
