// The reference model's dispatched commands drawn by the source drawing path: the same pixels as
// the ordinary command execution on a stream of every drawing kind, and a textured command's
// texture-cache misses (4 cycles each, and the CLUT load) taken from the model's budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/gpu_registers.h"
#include "gpu/software/sw_backend.h"
#include "gpu/source_gpu.h"
#include "gpu/source_model/source_gpu_model.h"
#include "gpu/vram.h"
#include "runtime/clock/clock.h"
#include "runtime/pst_writer.h"

namespace source_gpu_drawing_test {

namespace {

constexpr uint32_t kClut = 500u << 6;  // the CLUT at x 0 of row 500

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

// The drawing environment, then one command of each kind the source path draws.
const std::vector<uint32_t> kStream = {
    0xE1000000u, 0xE2000000u, 0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u,
    0x02000080u, vtx(256, 300), (16u << 16) | 32u,                                          // fill
    0x200000FFu, vtx(300, 10), vtx(340, 20), vtx(310, 60),                                   // flat triangle
    0x2800FF00u, vtx(400, 10), vtx(440, 10), vtx(400, 40), vtx(440, 40),                     // flat quad
    0x25808080u, vtx(500, 10), (kClut << 16) | 0x0000u, vtx(530, 10), 0x001Eu, vtx(500, 40), 0x1E00u,  // textured
    0x2D808080u, vtx(560, 10), (kClut << 16) | 0x0000u, vtx(590, 10), 0x001Eu, vtx(560, 40), 0x1E00u,
    0x1E1Eu,                                                                                  // textured quad
    0x65808080u, vtx(600, 10), (kClut << 16) | 0x0203u, (20u << 16) | 40u,                  // textured rectangle
    0x60FF00FFu, vtx(600, 100), (7u << 16) | 30u,                                            // rectangle
    0x80000000u, vtx(256, 300), vtx(800, 300), (32u << 16) | 16u,                            // VRAM copy
    0x40FFFFFFu, vtx(10, 400), vtx(60, 420),                                                 // line
    0x4800FFFFu, vtx(100, 400), vtx(150, 410), vtx(120, 450), 0x55555555u,                   // polyline
};

// The VRAM events that replacement textures receive, in order, as text.
std::vector<std::string> g_events;

void note(const char* kind, std::initializer_list<int> values) {
    std::string line = kind;
    for (const int v : values) line += " " + std::to_string(v);
    g_events.push_back(line);
}

const GpuHdTextureServices kRecorder = {
    [](uint16_t*) {},
    [] { return 1; },
    [] { return 1; },
    [](int x, int y, int w, int h) { note("invalidate", {x, y, w, h}); },
    [](int x, int y, int w, int h) { note("begin_upload", {x, y, w, h}); },
    [](int x, int y, int w, int h, const uint16_t*) { note("track_upload", {x, y, w, h}); },
    [](int sx, int sy, int dx, int dy, int w, int h) { note("begin_copy", {sx, sy, dx, dy, w, h}); },
    [] { note("end_copy", {}); },
    [](uint16_t texpage, int clut_x, int clut_y, const int* rect, uint32_t window, int semi) {
        note("observe", {texpage, clut_x, clut_y, rect[0], rect[1], rect[2], rect[3], int(window), semi});
    },
};

uint16_t* vram() { return gpu_get_vram_ptr(); }

uint16_t& px(int x, int y) { return vram()[size_t(y) * 1024 + size_t(x)]; }

// A 4-bit texture over the first 64 x 64 texels and its CLUT, every entry distinct and non-zero.
void texture() {
    std::fill(vram(), vram() + 1024 * 512, 0);
    for (int i = 0; i < 16; ++i) px(i, 500) = static_cast<uint16_t>(0x0421 * (i + 1));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) px(x, y) = static_cast<uint16_t>(0x1234 + x * 0x1111 + y * 7);
}

int32_t budget() {
    std::vector<uint8_t> wire(source_gpu_service_wire_bytes());
    source_gpu_service_wire_write(wire.data());
    return static_cast<int32_t>(pst_load_u32(wire.data() + 44));
}

// Lets the model bank its budget and run what it holds.
void run_for(uint64_t cycles) {
    psx_cycle_count += cycles;
    source_gpu_runtime_advance();
}

}  // namespace

class SourceGpuDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        gr_install_table(&SW_BACKEND, GR_BACKEND_SOFTWARE);
        source_gpu_runtime_reset_for_test();
        psx_cycles_reset_for_boot();
        gpu_reset_state(1);  // the software renderer draws into the GPU's VRAM
        gr_source_texture_control(0, 0);
        texture();
    }
    void TearDown() override {
        source_gpu_runtime_reset_for_test();
        psx_cycle_count = 0;
    }
    static void start_model() {
        source_gpu_runtime_init();
        source_gpu_runtime_set_dispatch_sink(gpu_source_dispatch);
    }
    // The same stream through the model, on a fresh texture, gives every pixel `ordinary` holds.
    static void expect_the_model_draws(const std::vector<uint32_t>& stream, const std::vector<uint16_t>& ordinary) {
        texture();
        gr_source_texture_control(0, 0);
        start_model();
        for (const uint32_t word : stream) {
            run_for(4096);
            gpu_write_gp0(word);
        }
        run_for(1 << 16);
        EXPECT_EQ(source_gpu_service_queue_empty(), 1);
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 1024; ++x) {
                ASSERT_EQ(px(x, y), ordinary[size_t(y) * 1024 + size_t(x)]) << "at " << x << "," << y;
            }
        }
    }
};

TEST_F(SourceGpuDrawing, TheModelReportsTheVramChangesOfTheOrdinaryExecution) {
    gpu_hd_texture_services_install(&kRecorder);
    g_events.clear();
    for (const uint32_t word : kStream) gpu_write_gp0(word);
    const std::vector<std::string> ordinary = g_events;
    ASSERT_GE(ordinary.size(), 10u);

    texture();
    gr_source_texture_control(0, 0);
    g_events.clear();
    start_model();
    for (const uint32_t word : kStream) {
        run_for(4096);
        gpu_write_gp0(word);
    }
    run_for(1 << 16);
    gpu_hd_texture_services_install(nullptr);
    EXPECT_EQ(g_events, ordinary);
}

TEST_F(SourceGpuDrawing, TheModelDrawsWhatTheOrdinaryExecutionDraws) {
    for (const uint32_t word : kStream) gpu_write_gp0(word);
    const std::vector<uint16_t> ordinary(vram(), vram() + 1024 * 512);
    ASSERT_NE(ordinary[size_t(20) * 1024 + 310], 0u) << "the stream draws";

    expect_the_model_draws(kStream, ordinary);
}

// The model's own draw area and offset place and clip what it draws: an area short of every VRAM
// edge and a negative x offset, with primitives crossing each edge of the area.
TEST_F(SourceGpuDrawing, TheModelDrawsAtItsOwnOffsetInsideItsOwnArea) {
    const uint32_t offset = (7u << 11) | (uint32_t(-12) & 0x7FFu);
    std::vector<uint32_t> stream = {0xE1000000u, 0xE2000000u, 0xE3000000u | (8u << 10) | 40u,
                                    0xE4000000u | (430u << 10) | 700u, 0xE5000000u | offset};
    stream.insert(stream.end(), kStream.begin() + 5, kStream.end());
    for (const uint32_t word : {0x60FF00FFu, vtx(690, 200), (10u << 16) | 30u,  // across the right edge
                                0x6000FF00u, vtx(100, 0), (10u << 16) | 20u,    // across the top
                                0x20FF0000u, vtx(30, 100), vtx(80, 110), vtx(45, 150)}) {  // across the left
        stream.push_back(word);
    }
    for (const uint32_t word : stream) gpu_write_gp0(word);
    const std::vector<uint16_t> ordinary(vram(), vram() + 1024 * 512);
    ASSERT_NE(ordinary[size_t(210) * 1024 + 700], 0u) << "the right edge column is drawn";
    ASSERT_EQ(ordinary[size_t(210) * 1024 + 701], 0u) << "the column past it is not";

    expect_the_model_draws(stream, ordinary);
}

// A 64 x 1 textured row of a 4-bit page: four cache lines of 16 texels missed at 4 cycles each and
// the CLUT loaded (16 entries); the same row again finds everything cached.
TEST_F(SourceGpuDrawing, TextureCacheMissesAreChargedToTheBudget) {
    start_model();
    for (const uint32_t word : {0xE1000000u, 0xE3000000u, 0xE4000000u | (511u << 10) | 1023u, 0xE5000000u}) {
        run_for(4096);
        gpu_write_gp0(word);
    }
    const std::vector<uint32_t> row = {0x65808080u, vtx(0, 200), kClut << 16, (1u << 16) | 64u};
    int32_t spent[2];
    for (int pass = 0; pass < 2; ++pass) {
        run_for(4096);
        ASSERT_EQ(budget(), int32_t(SOURCE_BUDGET_BANK));
        for (const uint32_t word : row) gpu_write_gp0(word);
        spent[pass] = int32_t(SOURCE_BUDGET_BANK) - budget();
    }
    EXPECT_EQ(spent[0] - spent[1], 4 * 4 + 16);
    EXPECT_EQ(px(0, 200), px(4, 500)) << "texel index 4 through the CLUT";
}

}  // namespace source_gpu_drawing_test
