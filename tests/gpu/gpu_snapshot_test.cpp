// GPU savestate section: sizes and tags, byte-exact round trips taken mid-command, the refusal of
// every out-of-range field with the GPU untouched, and the image parser on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fake_backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_snapshot.h"
#include "gpu/gpu_state.h"
#include "gpu/vram.h"
#include "runtime/clock/clock.h"
#include "runtime/clock/vblank_clock.h"
#include "runtime/pst_writer.h"

namespace gpu_snapshot_test {

namespace {

std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> bytes(gpu_snapshot_bytes(), 0xEE);
    gpu_snapshot_write(bytes.data());
    return bytes;
}

std::vector<uint16_t> vram_copy() {
    const uint16_t* v = gpu_get_vram_ptr();
    return std::vector<uint16_t>(v, v + GPU_VRAM_BYTES / 2);
}

void vram_restore(const std::vector<uint16_t>& v) { std::memcpy(gpu_get_vram_ptr(), v.data(), GPU_VRAM_BYTES); }

std::vector<uint8_t> gpu_bytes() {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&g_gpu);
    return std::vector<uint8_t>(p, p + sizeof g_gpu);
}

void put32(std::vector<uint8_t>& b, uint32_t offset, uint32_t v) { pst_store_u32(b.data() + offset, v); }
void put16(std::vector<uint8_t>& b, uint32_t offset, uint16_t v) { pst_store_u16(b.data() + offset, v); }

// A shaded quad (eight words) and a CPU-to-VRAM upload of a 4 x 3 rectangle (three header words,
// six pixel words).
const uint32_t kQuad[] = {0x38102030, 0x00100010, 0x00405060, 0x00100080, 0x00708090,
                          0x00800010, 0x00A0B0C0, 0x00800080};
const uint32_t kUpload[] = {0xA0000000, (20u << 16) | 10u, (3u << 16) | 4u, 0x11112222, 0x33334444,
                            0x55556666, 0x77778888, 0x9999AAAA, 0xBBBBCCCC};

void feed(const uint32_t* words, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) gpu_write_gp0(words[i]);
}

class GpuSnapshot : public testing::Test {
protected:
    void SetUp() override {
        gpu_queue_select_model(0);
        gpu_test_reset();
        gp0({0xE3000000, 0xE4000000 | (511u << 10) | 1023});
        fake_calls().clear();
    }
    void TearDown() override {
        gpu_queue_select_model(0);
        gpu_test_reset();
        psx_cycle_count = 0;
    }

    // Takes a snapshot at `cut` words into `words`, powers the GPU off and on, restores the
    // snapshot (and VRAM, which travels in its own section), and checks that writing again gives
    // the same bytes. Returns the draw calls made by the rest of the words.
    std::vector<BackendCall> resume_from_cut(const uint32_t* words, size_t count, size_t cut) {
        feed(words, 0, cut);
        const std::vector<uint8_t> saved = snapshot();
        const std::vector<uint16_t> vram = vram_copy();
        gpu_test_reset();
        vram_restore(vram);
        EXPECT_EQ(gpu_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
        EXPECT_EQ(snapshot(), saved);
        fake_calls().clear();
        feed(words, cut, count);
        return fake_calls();
    }
};

void expect_same_calls(const std::vector<BackendCall>& a, const std::vector<BackendCall>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].op, b[i].op) << i;
        EXPECT_EQ(a[i].args, b[i].args) << a[i].op;
    }
}

TEST_F(GpuSnapshot, SizeAndTagsForEachConfiguration) {
    std::vector<uint8_t> plain = snapshot();
    ASSERT_EQ(plain.size(), 296u);
    EXPECT_EQ(pst_load_u32(plain.data() + 288), 0x31525047u);  // "GPR1"
    PstWriter size_pass{nullptr, nullptr, 0};
    EXPECT_EQ(gpu_snap_emit(&size_pass), 1);
    EXPECT_EQ(size_pass.count, 296u);

    gpu_queue_select_model(2);
    std::vector<uint8_t> queued = snapshot();
    ASSERT_EQ(queued.size(), 532u);
    EXPECT_EQ(pst_load_u32(queued.data() + 296), 0x31515347u);  // "GSQ1"
    EXPECT_EQ(pst_load_u32(queued.data() + 300), 2u);           // the queue model
    EXPECT_EQ(gpu_cosim_snapshot_bytes(), 532u);
    std::vector<uint8_t> cosim(532);
    gpu_cosim_snapshot_write(cosim.data());
    EXPECT_EQ(cosim, queued);
}

TEST_F(GpuSnapshot, ImageFieldsSitAtTheirOffsets) {
    g_gpu.texpage_x = 7;
    g_gpu.draw_offset_x = -5;
    g_gpu.gp0_cmd_buf[15] = 0xCAFEF00D;
    g_gpu.polyline_color = 0x1234;
    g_gpu.polyline_prev_x = -3;
    g_gpu.vram_write_x = 1000;
    g_gpu.vram_read_row = 77;
    g_gpu.present_hold = 2;
    g_gpu.hold_tick = 1;
    g_gpu.gpuread_data_last = 0x87654321;
    const std::vector<uint8_t> b = snapshot();
    EXPECT_EQ(pst_load_u32(b.data() + 0), 7u);
    EXPECT_EQ(pst_load_u32(b.data() + 64), uint32_t(-5));
    EXPECT_EQ(pst_load_u32(b.data() + 144 + 60), 0xCAFEF00Du);
    EXPECT_EQ(pst_load_u16(b.data() + 224), 0x1234u);
    EXPECT_EQ(pst_load_u32(b.data() + 226), uint32_t(-3));
    EXPECT_EQ(pst_load_u16(b.data() + 244), 1000u);
    EXPECT_EQ(pst_load_u16(b.data() + 274), 77u);
    EXPECT_EQ(pst_load_u32(b.data() + 280), 0x302u);  // hold 2, tick, marker
    EXPECT_EQ(pst_load_u32(b.data() + 292), 0x87654321u);
}

TEST_F(GpuSnapshot, HalfAPolygonResumesToTheSameDraw) {
    feed(kQuad, 0, 8);
    const std::vector<BackendCall> straight = fake_calls();
    ASSERT_FALSE(straight.empty());
    SetUp();
    const std::vector<BackendCall> resumed = resume_from_cut(kQuad, 8, 4);
    EXPECT_EQ(g_gpu.gp0_state, 0u);
    expect_same_calls(straight, resumed);
}

TEST_F(GpuSnapshot, HalfAPolygonRoundTripsWithTheTimedQueueOn) {
    gpu_queue_select_model(1);
    gpu_test_reset();
    feed(kQuad, 0, 8);
    feed(kQuad, 0, 5);  // the first quad's cost leaves words queued behind it
    ASSERT_GT(g_gpu.queue.count, 0u);
    const GpuCommandQueue queue_before = g_gpu.queue;
    const std::vector<uint8_t> saved = snapshot();
    ASSERT_EQ(saved.size(), 532u);
    gpu_test_reset();
    ASSERT_EQ(g_gpu.queue.count, 0u);
    ASSERT_EQ(gpu_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    EXPECT_EQ(snapshot(), saved);
    // With the queue on the whole drawing environment goes to the back end.
    EXPECT_EQ(fake_calls_of("set_mask_bits").size(), 1u);
    EXPECT_EQ(fake_calls_of("set_texture_window").size(), 1u);
    EXPECT_EQ(fake_calls_of("set_draw_offset").size(), 1u);
    ASSERT_EQ(fake_calls_of("set_semi_transparency").size(), 1u);
    EXPECT_EQ(fake_calls_of("set_semi_transparency")[0].args[0], 0.0);
    EXPECT_EQ(g_gpu.queue.count, queue_before.count);
    EXPECT_EQ(g_gpu.queue.credit, queue_before.credit);
    EXPECT_EQ(0, std::memcmp(g_gpu.queue.words, queue_before.words, sizeof queue_before.words));
}

TEST_F(GpuSnapshot, MidVramWriteResumesToTheSamePixels) {
    feed(kUpload, 0, 9);
    const std::vector<uint16_t> straight = vram_copy();
    SetUp();
    resume_from_cut(kUpload, 9, 5);
    EXPECT_EQ(g_gpu.gp0_state, 0u);
    EXPECT_EQ(vram_copy(), straight);
}

TEST_F(GpuSnapshot, ReadPushesTheDrawingStateToTheBackEnd) {
    feed(kUpload, 0, 4);
    g_gpu.draw_area_left = 3;
    g_gpu.dither_enabled = 1;
    const std::vector<uint8_t> saved = snapshot();
    gpu_test_reset();
    ASSERT_EQ(gpu_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    ASSERT_EQ(fake_calls_of("set_draw_area").size(), 1u);
    EXPECT_EQ(fake_calls_of("set_draw_area")[0].args[0], 3.0);
    EXPECT_EQ(fake_calls_of("set_dither")[0].args, std::vector<double>{1.0});
    EXPECT_EQ(fake_calls_of("vram_upload_open")[0].args, std::vector<double>{1.0});
    EXPECT_TRUE(fake_calls_of("set_mask_bits").empty());  // only with the timed queue
}

TEST_F(GpuSnapshot, ReadAppliesTheVideoStandardAndResetsDrawTiming) {
    g_gpu.video_mode = 1;
    const std::vector<uint8_t> saved = snapshot();
    gpu_test_reset();
    psx_cycle_count = 5000;
    g_gpu.draw_credit = -77;
    ASSERT_EQ(gpu_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    EXPECT_EQ(psx_video_timing_is_pal(), 1);
    EXPECT_EQ(g_gpu.draw_credit, 0);
    EXPECT_EQ(g_gpu.busy_until, 5000u);
    EXPECT_EQ(g_gpu.last_charge, 5000u);
    psx_video_timing_set_pal(0);
}

struct Corruption {
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
};

const Corruption kImageCorruptions[] = {
    {"collected past the buffer", [](std::vector<uint8_t>& b) { put32(b, 208, 17); }},
    {"collected far past the buffer", [](std::vector<uint8_t>& b) { put32(b, 208, 0x80000000u); }},
    {"needed past the buffer", [](std::vector<uint8_t>& b) { put32(b, 212, 17); }},
    {"collecting with all words in",
     [](std::vector<uint8_t>& b) {
         put32(b, 140, 1);
         put32(b, 208, 3);
         put32(b, 212, 3);
     }},
    {"collecting with none in",
     [](std::vector<uint8_t>& b) {
         put32(b, 140, 1);
         put32(b, 208, 0);
         put32(b, 212, 4);
     }},
    {"unknown intake state", [](std::vector<uint8_t>& b) { put32(b, 140, 5); }},
    {"upload column past the width",
     [](std::vector<uint8_t>& b) {
         put32(b, 140, 2);
         put16(b, 252, 4);
     }},
    {"upload with nothing remaining",
     [](std::vector<uint8_t>& b) {
         put32(b, 140, 2);
         put32(b, 256, 0);
     }},
    {"upload wider than VRAM", [](std::vector<uint8_t>& b) { put16(b, 248, 1025); }},
    {"upload remaining too large", [](std::vector<uint8_t>& b) { put32(b, 256, 0x40001); }},
    {"read row past the height",
     [](std::vector<uint8_t>& b) {
         put32(b, 260, 1);
         put16(b, 266, 0);
         put16(b, 268, 2);
         put16(b, 270, 2);
         put16(b, 274, 2);
     }},
    {"read active not a flag", [](std::vector<uint8_t>& b) { put32(b, 260, 2); }},
    {"read height zero while active",
     [](std::vector<uint8_t>& b) {
         put32(b, 260, 1);
         put16(b, 268, 2);
         put16(b, 270, 0);
     }},
    {"texture page x", [](std::vector<uint8_t>& b) { put32(b, 0, 16); }},
    {"texture window", [](std::vector<uint8_t>& b) { put32(b, 28, 0x100000); }},
    {"draw area right", [](std::vector<uint8_t>& b) { put32(b, 56, 1024); }},
    {"draw offset below range", [](std::vector<uint8_t>& b) { put32(b, 64, uint32_t(-1025)); }},
    {"display area y", [](std::vector<uint8_t>& b) { put32(b, 116, 512); }},
    {"horizontal display range", [](std::vector<uint8_t>& b) { put32(b, 124, 4096); }},
    {"polyline previous x", [](std::vector<uint8_t>& b) { put32(b, 226, 2048); }},
    {"polyline previous y", [](std::vector<uint8_t>& b) { put32(b, 230, uint32_t(-2049)); }},
    {"polyline has-previous", [](std::vector<uint8_t>& b) { put32(b, 240, 4); }},
    {"depth-24 span", [](std::vector<uint8_t>& b) { put32(b, 276, 1025); }},
    {"hold word without marker", [](std::vector<uint8_t>& b) { put32(b, 280, 0x3); }},
    {"hold value above 3", [](std::vector<uint8_t>& b) { put32(b, 280, 0x204); }},
    {"previous display height", [](std::vector<uint8_t>& b) { put32(b, 284, 1024); }},
    {"image tag", [](std::vector<uint8_t>& b) { put32(b, 288, 0x31525048); }},
};

// A refused section changes nothing: not the GPU record, not the back end, not the video standard.
void expect_refused_untouched(std::vector<uint8_t> bytes, uint32_t size, const char* what) {
    const std::vector<uint8_t> before = gpu_bytes();
    const uint32_t standard = psx_video_timing_generation();
    fake_calls().clear();
    EXPECT_EQ(gpu_snapshot_validate(bytes.data(), size), 0) << what;
    EXPECT_EQ(gpu_snapshot_read(bytes.data(), size), 0) << what;
    EXPECT_EQ(gpu_bytes(), before) << what;
    EXPECT_TRUE(fake_calls().empty()) << what;
    EXPECT_EQ(psx_video_timing_generation(), standard) << what;
}

TEST_F(GpuSnapshot, CorruptImageFieldsAreRefusedWithTheGpuUntouched) {
    feed(kUpload, 0, 5);  // a live upload, so that the state differs from power-on
    g_gpu.present_hold = 1;
    const std::vector<uint8_t> good = snapshot();
    ASSERT_EQ(gpu_snapshot_validate(good.data(), uint32_t(good.size())), 1);
    for (const Corruption& c : kImageCorruptions) {
        std::vector<uint8_t> bad = good;
        c.apply(bad);
        expect_refused_untouched(bad, uint32_t(bad.size()), c.what);
    }
}

TEST_F(GpuSnapshot, WrongSizesAndNullAreRefused) {
    std::vector<uint8_t> good = snapshot();
    good.push_back(0);
    expect_refused_untouched(good, 295, "short");
    expect_refused_untouched(good, 297, "long");
    EXPECT_EQ(gpu_snapshot_validate(nullptr, 296), 0);
    EXPECT_EQ(gpu_snapshot_read(nullptr, 296), 0);
    gpu_queue_select_model(1);
    expect_refused_untouched(good, 296, "queue off section while the queue is on");
}

const Corruption kQueueCorruptions[] = {
    {"queue tag", [](std::vector<uint8_t>& b) { put32(b, 296, 0x31515348); }},
    {"queue model", [](std::vector<uint8_t>& b) { put32(b, 300, 2); }},
    {"reference flag while the model is off", [](std::vector<uint8_t>& b) { put32(b, 300, 0x21); }},
    {"rank", [](std::vector<uint8_t>& b) { put32(b, 296 + 136 + 4 * 15, 0x10000); }},
    {"count past the queue", [](std::vector<uint8_t>& b) { put32(b, 296 + 200, 17); }},
    {"credit above 256", [](std::vector<uint8_t>& b) { put32(b, 296 + 204, 257); }},
    {"throttle", [](std::vector<uint8_t>& b) { put32(b, 296 + 216, 2); }},
    {"second cost negative", [](std::vector<uint8_t>& b) { put32(b, 296 + 224, uint32_t(-1)); }},
    {"second reserved word", [](std::vector<uint8_t>& b) { put32(b, 296 + 228, 3); }},
    {"first reserved word", [](std::vector<uint8_t>& b) { put32(b, 296 + 232, 2); }},
};

TEST_F(GpuSnapshot, CorruptQueueTailIsRefusedWithTheGpuUntouched) {
    gpu_queue_select_model(1);
    gpu_test_reset();
    feed(kQuad, 0, 8);
    feed(kQuad, 0, 3);
    const std::vector<uint8_t> good = snapshot();
    ASSERT_EQ(good.size(), 532u);
    ASSERT_EQ(gpu_snapshot_validate(good.data(), 532), 1);
    for (const Corruption& c : kQueueCorruptions) {
        std::vector<uint8_t> bad = good;
        c.apply(bad);
        expect_refused_untouched(bad, 532, c.what);
        EXPECT_EQ(gpu_source_tail_read(bad.data() + 296, 236, 0), 0) << c.what;
    }
    EXPECT_EQ(gpu_source_tail_read(good.data() + 296, 236, 0), 1);
    EXPECT_EQ(gpu_source_tail_read(good.data() + 296, 235, 0), 0);
}

TEST_F(GpuSnapshot, TailIsEmptyWithoutQueueAndRasterClock) {
    EXPECT_EQ(gpu_source_tail_read(nullptr, 0, 1), 1);
    uint8_t byte = 0;
    EXPECT_EQ(gpu_source_tail_read(&byte, 1, 0), 0);
}

TEST_F(GpuSnapshot, ParserTakesAnImageWithoutMarkerAsHoldWithTick) {
    std::vector<uint8_t> image = snapshot();
    put32(image, 280, 0x3);
    PstReader r{image.data(), image.data() + image.size()};
    ASSERT_EQ(gpu_snap_parse(&r), 1);
    EXPECT_EQ(r.cur, image.data() + 296);
    EXPECT_EQ(g_gpu.present_hold, 3u);
    EXPECT_EQ(g_gpu.hold_tick, 1u);
    put32(image, 280, 0x200 | 0x2);
    r = PstReader{image.data(), image.data() + image.size()};
    ASSERT_EQ(gpu_snap_parse(&r), 1);
    EXPECT_EQ(g_gpu.present_hold, 2u);
    EXPECT_EQ(g_gpu.hold_tick, 0u);
}

TEST_F(GpuSnapshot, ParserRefusesShortUntaggedOrOutOfRangeImagesWithoutStoringAnything) {
    feed(kQuad, 0, 3);
    std::vector<uint8_t> image = snapshot();
    gpu_test_reset();
    const std::vector<uint8_t> before = gpu_bytes();
    PstReader shortr{image.data(), image.data() + 295};
    EXPECT_EQ(gpu_snap_parse(&shortr), 0);
    EXPECT_EQ(shortr.cur, image.data());
    put32(image, 288, 0);
    PstReader untagged{image.data(), image.data() + 296};
    EXPECT_EQ(gpu_snap_parse(&untagged), 0);
    put32(image, 288, 0x31525047);
    put32(image, 208, 40);
    PstReader overflowing{image.data(), image.data() + 296};
    EXPECT_EQ(gpu_snap_parse(&overflowing), 0);
    EXPECT_EQ(gpu_bytes(), before);
}

TEST_F(GpuSnapshot, EmitStopsAtTheFirstAppendThatDoesNotFit) {
    std::vector<uint8_t> small(100);
    PstWriter w{small.data(), small.data() + small.size(), 0};
    EXPECT_EQ(gpu_snap_emit(&w), 0);
    EXPECT_EQ(w.count, 100u);
}

TEST_F(GpuSnapshot, MaskingClearsOnlyThePresentationHelpers) {
    g_gpu.depth24_span = 640;
    g_gpu.present_hold = 3;
    g_gpu.prev_display_height = 240;
    std::vector<uint8_t> image = snapshot();
    const std::vector<uint8_t> original = image;
    gpu_snapshot_mask_present_helpers(image.data(), 295);
    EXPECT_EQ(image, original);
    gpu_snapshot_mask_present_helpers(image.data(), uint32_t(image.size()));
    for (uint32_t i = 0; i < image.size(); ++i) {
        if (i >= 276 && i < 288)
            EXPECT_EQ(image[i], 0) << i;
        else
            EXPECT_EQ(image[i], original[i]) << i;
    }
}

}  // namespace

}  // namespace gpu_snapshot_test
