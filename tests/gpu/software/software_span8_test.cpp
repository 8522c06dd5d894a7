// Textured spans of the vector loops against the reference loops: span lengths 1 to 17 with left and
// right clipping, every depth, colour kind, mask and blend mode, the texture window, and texture pages
// and CLUTs at both ends of VRAM (which lies between two unreadable pages, so that a read past either
// end stops the test). Also triangles that sample the pixels they draw.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "gpu/gpu_registers.h"
#include "gpu/software/sw_internal.h"
#include "gpu/vram.h"
#include "gpu/software/sw_span8.h"
#include "software_fixture.h"

namespace software_span8_test {

namespace {

constexpr size_t kVramPixels = 1024 * 512;

// VRAM with an inaccessible page right before and right after it.
class GuardedVram {
public:
    GuardedVram() {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_ = kVramPixels * 2 + 2 * page_;
        void* m = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) return;
        base_ = static_cast<uint8_t*>(m);
        mprotect(base_, page_, PROT_NONE);
        mprotect(base_ + size_ - page_, page_, PROT_NONE);
    }
    ~GuardedVram() {
        if (base_) munmap(base_, size_);
    }
    GuardedVram(const GuardedVram&) = delete;
    GuardedVram& operator=(const GuardedVram&) = delete;
    uint16_t* pixels() { return base_ ? reinterpret_cast<uint16_t*>(base_ + page_) : nullptr; }

private:
    uint8_t* base_ = nullptr;
    size_t page_ = 0, size_ = 0;
};

enum class Path { kExact, kSse2, kAvx2 };

// A 15-bit colour modulated by 64 on every channel: each channel halved.
uint16_t rgb_half(uint16_t p) {
    return static_cast<uint16_t>(((p & 31) >> 1) | ((((p >> 5) & 31) >> 1) << 5) | ((((p >> 10) & 31) >> 1) << 10));
}

enum Colour { kPlain, kRaw, kConstant, kShaded, kShadedRaw };

struct Case {
    const char* name;
    uint16_t page;  // texpage bits: page number, bit 4 the lower half, bits 7-8 the depth
    int clut_x, clut_y;
    Colour colour;
    int set_mask, check_mask, semi, semi_mode;
    uint32_t window;
};

const Case kCases[] = {
    {"4-bit plain", 0x0A, 320, 300, kPlain, 0, 0, 0, 0, 0},
    {"4-bit raw", 0x0A, 320, 300, kRaw, 0, 0, 0, 0, 0},
    {"4-bit constant colour", 0x0A, 320, 300, kConstant, 0, 0, 0, 0, 0},
    {"4-bit shaded", 0x0A, 320, 300, kShaded, 0, 0, 0, 0, 0},
    {"4-bit shaded raw", 0x0A, 320, 300, kShadedRaw, 0, 0, 0, 0, 0},
    {"4-bit shaded, set mask", 0x0A, 320, 300, kShaded, 1, 0, 0, 0, 0},
    {"4-bit shaded, mask check", 0x0A, 320, 300, kShaded, 0, 1, 0, 0, 0},
    {"4-bit shaded, blend 0", 0x0A, 320, 300, kShaded, 0, 0, 1, 0, 0},
    {"4-bit shaded, blend 1", 0x0A, 320, 300, kShaded, 0, 0, 1, 1, 0},
    {"4-bit shaded, blend 2", 0x0A, 320, 300, kShaded, 0, 0, 1, 2, 0},
    {"4-bit constant, blend 3, set and check mask", 0x0A, 320, 300, kConstant, 1, 1, 1, 3, 0},
    {"4-bit shaded, window", 0x0A, 320, 300, kShaded, 0, 0, 0, 0, 0x000D2D6u},
    {"4-bit last page, CLUT at the end", 0x1F, 1008, 511, kShaded, 0, 0, 0, 0, 0},
    {"4-bit first page, CLUT at the start", 0x00, 0, 0, kConstant, 1, 0, 0, 0, 0},
    {"4-bit CLUT wrapping the row", 0x0A, 1016, 300, kShaded, 0, 0, 0, 0, 0},
    {"8-bit plain", 0x8A, 320, 300, kPlain, 0, 0, 0, 0, 0},
    {"8-bit shaded", 0x8A, 320, 300, kShaded, 0, 0, 0, 0, 0},
    {"8-bit constant, window", 0x8A, 320, 300, kConstant, 0, 0, 0, 0, 0x0001CE7u},
    {"8-bit shaded, set mask, blend 1", 0x8A, 320, 300, kShaded, 1, 0, 1, 1, 0},
    {"8-bit last page, CLUT at the end", 0x9F, 768, 511, kShaded, 0, 0, 0, 0, 0},
    {"8-bit first page, CLUT at the start", 0x80, 0, 0, kPlain, 0, 0, 0, 0, 0},
    {"8-bit CLUT wrapping the row, row 0", 0x8A, 1008, 0, kShaded, 0, 0, 0, 0, 0},
    {"15-bit plain", 0x10A, 0, 0, kPlain, 0, 0, 0, 0, 0},
    {"15-bit raw, set mask", 0x10A, 0, 0, kRaw, 1, 0, 0, 0, 0},
    {"15-bit shaded", 0x10A, 0, 0, kShaded, 0, 0, 0, 0, 0},
    {"15-bit shaded, blend 3, check mask", 0x10A, 0, 0, kShaded, 0, 1, 1, 3, 0},
    {"15-bit constant, window", 0x10A, 0, 0, kConstant, 0, 0, 0, 0, 0x0003C63u},
    {"15-bit last page", 0x11C, 0, 0, kShaded, 0, 0, 0, 0, 0},
    {"15-bit depth 3 as 15-bit", 0x18A, 0, 0, kPlain, 0, 0, 0, 0, 0},
};

// Random texels with transparent and semi-transparent ones, over the whole of VRAM.
void fill_vram(uint16_t* vram) {
    std::mt19937 rng(2024);
    for (size_t i = 0; i < kVramPixels; i++) {
        const uint32_t r = rng();
        vram[i] = static_cast<uint16_t>(r % 9 == 0 ? (r & 0x8000) : r);
    }
}

struct Uv {
    int u[3], v[3];
};

// Texture coordinates of the ladders: minified over the whole page, magnified at its far end,
// skewed, and the page's last texel everywhere.
const Uv kUvs[] = {
    {{0, 255, 0}, {0, 255, 255}},
    {{250, 255, 240}, {248, 255, 255}},
    {{17, 120, 5}, {3, 77, 200}},
    {{255, 255, 255}, {255, 255, 255}},
};

// Triangle pairs whose rows are spans of every length from 0 to 17 (left-aligned and
// right-aligned), and sprites 1 to 17 pixels wide whose texels wrap past 255, drawn in one band at
// (x, y).
void draw_ladders(const Case& c, int x, int y) {
    for (int w = 1, at = x; w <= 17; at += w + 1, w++) {
        sw_draw_textured_rect(at, y + 20, w, 2, 250 - w, 254, c.clut_x, c.clut_y, c.page);
        sw_draw_textured_rect(at, y + 23, w, 1, 3 * w, 255, c.clut_x, c.clut_y, c.page);
    }
    const uint32_t shades[3] = {0x102030u, 0xFF80C0u, 0x20FF10u};
    for (int k = 0; k < 4; k++) {
        const Uv& t = kUvs[k];
        const int bx = x + k * 40;
        const int xs[2][3] = {{bx, bx + 18, bx}, {bx + 38, bx + 38, bx + 20}};
        const int ys[2][3] = {{y, y + 18, y + 18}, {y, y + 18, y + 18}};
        for (int side = 0; side < 2; side++) {
            const int* px = xs[side];
            const int* py = ys[side];
            const uint16_t cx = static_cast<uint16_t>(c.clut_x), cy = static_cast<uint16_t>(c.clut_y);
            if (c.colour == kShaded || c.colour == kShadedRaw)
                sw_draw_shaded_textured_triangle(px[0], py[0], t.u[0], t.v[0], shades[0], px[1], py[1], t.u[1], t.v[1],
                                                 shades[1], px[2], py[2], t.u[2], t.v[2], shades[2], cx, cy, c.page,
                                                 c.colour == kShadedRaw);
            else
                sw_draw_textured_triangle(px[0], py[0], t.u[0], t.v[0], px[1], py[1], t.u[1], t.v[1], px[2], py[2],
                                          t.u[2], t.v[2], cx, cy, c.page);
        }
    }
}

struct Picture {
    std::vector<uint16_t> vram, scaled;
};

// The drawn VRAM with the renderer's scaled copy, then the renderer back to its defaults.
Picture take_picture(std::vector<uint16_t> vram) {
    Picture out;
    out.vram = std::move(vram);
    if (sw_state.scaled != nullptr)
        out.scaled.assign(sw_state.scaled,
                          sw_state.scaled + static_cast<size_t>(sw_state.scaled_width) * sw_state.scaled_height);
    sw_set_exact_only(0);
    sw_renderer_reset_for_test();
    return out;
}

Picture draw_case(uint16_t* vram, const Case& c, int scale, Path path) {
    sw_renderer_reset_for_test();
    fill_vram(vram);
    sw_set_exact_only(path == Path::kExact);
    sw_set_avx2(path == Path::kAvx2);
    sw_renderer_init(vram);
    sw_renderer_set_scale(scale);
    sw_set_semi_transparency(c.semi, c.semi_mode);
    sw_set_mask_bits(c.set_mask, c.check_mask);
    sw_set_texture_window(c.window);
    if (c.colour == kConstant)
        sw_set_color_modulation(0xC0, 0x50, 0xFF, 0);
    else
        sw_set_color_modulation(0x80, 0x80, 0x80, c.colour == kRaw);
    // The drawing band (x 400-603, y 20-144) lies clear of every page and CLUT of the table.
    sw_set_draw_area(0, 0, 1023, 511);
    draw_ladders(c, 400, 20);
    // Clipped on the left and the right inside every ladder: x 405-517.
    sw_set_draw_area(405, 60, 517, 120);
    draw_ladders(c, 400, 60);
    sw_set_draw_area(400, 100, 1023, 144);
    draw_ladders(c, 403, 100);
    return take_picture(std::vector<uint16_t>(vram, vram + kVramPixels));
}

class SoftwareSpan8 : public ::testing::TestWithParam<int> {};

TEST_P(SoftwareSpan8, EveryCaseDrawsTheReferencePixels) {
    const int scale = GetParam();
    GuardedVram guarded;
    uint16_t* vram = guarded.pixels();
    ASSERT_NE(vram, nullptr);
    std::vector<uint16_t> untouched(kVramPixels);
    fill_vram(untouched.data());
    for (const Case& c : kCases) {
        const Picture exact = draw_case(vram, c, scale, Path::kExact);
        EXPECT_NE(first_difference(exact.vram, untouched), -1) << c.name << ": nothing drawn";
        for (Path path : {Path::kSse2, Path::kAvx2}) {
            const Picture fast = draw_case(vram, c, scale, path);
            const char* loops = path == Path::kAvx2 ? "256-bit" : "128-bit";
            const long at = first_difference(exact.vram, fast.vram);
            EXPECT_EQ(at, -1) << c.name << ", " << loops << " loops, VRAM (" << at % 1024 << ", " << at / 1024 << ")";
            EXPECT_EQ(first_difference(exact.scaled, fast.scaled), -1) << c.name << ", " << loops << " loops, scaled";
        }
    }
}

// Spans that end on the last pixels of a row, down to the last pixel of VRAM: the vector loops
// write nothing past the row (the guard page after VRAM stops the test) and draw the reference
// pixels.
Picture draw_corner(uint16_t* vram, int scale, Path path) {
    sw_renderer_reset_for_test();
    fill_vram(vram);
    sw_set_exact_only(path == Path::kExact);
    sw_set_avx2(path == Path::kAvx2);
    sw_renderer_init(vram);
    sw_renderer_set_scale(scale);
    sw_set_draw_area(0, 0, 1023, 511);
    for (int w = 1; w <= 9; w++) sw_draw_textured_rect(1024 - w, 480 + w, w, 1, 7, 9, 320, 300, 0x0A);
    sw_draw_textured_rect(1017, 509, 7, 3, 40, 60, 320, 300, 0x8A);
    sw_draw_shaded_textured_triangle(1010, 496, 0, 0, 0x102030u, 1024, 496, 90, 10, 0xFF80C0u, 1024, 512, 30, 99,
                                     0x20FF10u, 320, 300, 0x0A, 0);
    return take_picture(std::vector<uint16_t>(vram, vram + kVramPixels));
}

TEST_P(SoftwareSpan8, SpansEndingAtTheEndOfTheirRowDrawTheReferencePixels) {
    GuardedVram guarded;
    uint16_t* vram = guarded.pixels();
    ASSERT_NE(vram, nullptr);
    const Picture exact = draw_corner(vram, GetParam(), Path::kExact);
    for (Path path : {Path::kSse2, Path::kAvx2}) {
        const Picture fast = draw_corner(vram, GetParam(), path);
        const long at = first_difference(exact.vram, fast.vram);
        EXPECT_EQ(at, -1) << "VRAM (" << at % 1024 << ", " << at / 1024 << ")";
        EXPECT_EQ(first_difference(exact.scaled, fast.scaled), -1) << "scaled";
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SoftwareSpan8, ::testing::Values(1, 3, 4));

// Triangles whose rows go through the spans together: cut by the top of the draw area, with rows
// of transparent texels only. Every path draws the reference pixels and marks the same dirty rows:
// those with a pixel written.
struct DrawnRows {
    std::vector<uint16_t> vram;
    std::vector<uint64_t> dirty;
};

DrawnRows draw_small_triangles(Path path) {
    sw_renderer_reset_for_test();
    std::vector<uint16_t> vram(kVramPixels, 0);
    // 4-bit page 15 (x 960): texel rows 0-3 hold index 0, whose CLUT entry is transparent.
    for (int v = 4; v < 64; v++)
        for (int c = 0; c < 64; c++) vram[v * 1024 + 960 + c] = static_cast<uint16_t>(0x1234 * (v + c) | 0x1111);
    for (int i = 1; i < 16; i++) vram[400 * 1024 + 960 + i] = static_cast<uint16_t>(0x0421 * i);
    sw_set_exact_only(path == Path::kExact);
    sw_set_avx2(path == Path::kAvx2);
    sw_renderer_init(vram.data());
    sw_set_draw_area(0, 4, 1023, 511);
    gpu_vram_dirty_set_tracking(1);
    gpu_vram_dirty_clear();
    // Above the draw area (rows 0-3 cut), then at rows 30 and 60 with their first four rows transparent.
    for (int k = 0; k < 3; k++) {
        const int x = 40 * k, y = 30 * k;
        sw_draw_shaded_textured_triangle(x, y, 0, 0, 0x0000FF, x + 16 + k, y, 16, 0, 0x00FF00, x, y + 16, 0, 16, 0xFF0000,
                                         960, 400, 15, 0);
    }
    DrawnRows out;
    out.vram = vram;
    out.dirty.assign(gpu_vram_dirty_mask(), gpu_vram_dirty_mask() + 8);
    gpu_vram_dirty_set_tracking(0);
    gpu_vram_dirty_clear();
    sw_set_exact_only(0);
    sw_renderer_reset_for_test();
    return out;
}

TEST(SoftwareSpan8Triangles, ClippedAndTransparentRowsDrawAndMarkAsTheReference) {
    const DrawnRows exact = draw_small_triangles(Path::kExact);
    const auto marked = [&](int y) { return (exact.dirty[y / 64] >> (y % 64)) & 1; };
    const int unmarked[] = {0, 3, 30, 33, 60, 63}, marked_rows[] = {4, 15, 34, 45, 64, 75};
    for (int y : unmarked) EXPECT_EQ(marked(y), 0u) << "row " << y;
    for (int y : marked_rows) EXPECT_EQ(marked(y), 1u) << "row " << y;
    for (Path path : {Path::kSse2, Path::kAvx2}) {
        const DrawnRows fast = draw_small_triangles(path);
        const long at = first_difference(exact.vram, fast.vram);
        EXPECT_EQ(at, -1) << "VRAM (" << at % 1024 << ", " << at / 1024 << ")";
        EXPECT_EQ(exact.dirty, fast.dirty);
    }
}

// Triangles whose rows' spans and first texels are worked out eight rows at a time: tall and thin ones
// (hundreds of rows stepped along one fractional edge), wide and flat ones (edges moving many columns a
// row), edges moving left, a left edge that changes at the middle vertex; drawn whole, cut at the top
// and on the left of the draw area, and with every other row left out by an interlaced field. Every
// path draws the reference pixels at every scale.
struct SteppedTriangle {
    const char* what;
    int x[3], y[3], u[3], v[3];
};

const SteppedTriangle kSteppedTriangles[] = {
    {"tall and thin, long edge on the left", {100, 103, 101}, {0, 511, 300}, {0, 255, 17}, {0, 255, 130}},
    {"tall and thin, long edge on the right", {103, 100, 102}, {0, 511, 300}, {3, 250, 255}, {255, 0, 128}},
    {"leaning right by a fraction of a column a row", {10, 230, 20}, {5, 500, 511}, {0, 255, 0}, {0, 100, 255}},
    {"wide and flat", {0, 950, 400}, {200, 230, 260}, {0, 255, 128}, {0, 40, 255}},
    {"edges moving left", {900, 300, 880}, {10, 400, 480}, {255, 0, 30}, {0, 90, 255}},
    {"left edge turning at the middle vertex", {500, 520, 380}, {20, 480, 250}, {0, 200, 255}, {10, 250, 60}},
};

enum class Cut { kWhole, kTopAndLeft, kInterlaced };

Picture draw_stepped(const std::vector<uint16_t>& start, const SteppedTriangle& c, Cut cut, int scale, Path path) {
    sw_renderer_reset_for_test();
    std::vector<uint16_t> vram = start;
    sw_set_exact_only(path == Path::kExact);
    sw_set_avx2(path == Path::kAvx2);
    sw_renderer_init(vram.data());
    sw_renderer_set_scale(scale);
    // 4-bit page 15 (x 960-1023) and the CLUT at (960, 500), right of the draw area.
    sw_set_draw_area(cut == Cut::kTopAndLeft ? 101 : 0, cut == Cut::kTopAndLeft ? 100 : 0, 959, 511);
    if (cut == Cut::kInterlaced) {
        gpu_write_gp1(0x08000024);             // 480 lines, interlaced
        gpu_write_gp1(0x05000000 | 1u << 10);  // rows of parity 1 are skipped
    }
    sw_draw_shaded_textured_triangle(c.x[0], c.y[0], c.u[0], c.v[0], 0x102030u, c.x[1], c.y[1], c.u[1], c.v[1],
                                     0xFF80C0u, c.x[2], c.y[2], c.u[2], c.v[2], 0x20FF10u, 960, 500, 15, 0);
    const int skipped = gpu_raster_skipped_row();
    if (cut == Cut::kInterlaced) {
        gpu_write_gp1(0x08000000);
        gpu_write_gp1(0x05000000);
    }
    EXPECT_EQ(skipped, cut == Cut::kInterlaced ? 1 : -1);
    return take_picture(std::move(vram));
}

TEST_P(SoftwareSpan8, RowsWorkedOutTogetherDrawTheReferencePixels) {
    const int scale = GetParam();
    std::vector<uint16_t> start(kVramPixels);
    fill_vram(start.data());
    const char* cuts[] = {"whole", "cut at the top and the left", "interlaced"};
    for (const SteppedTriangle& c : kSteppedTriangles) {
        for (Cut cut : {Cut::kWhole, Cut::kTopAndLeft, Cut::kInterlaced}) {
            const char* how = cuts[static_cast<int>(cut)];
            const Picture exact = draw_stepped(start, c, cut, scale, Path::kExact);
            EXPECT_NE(first_difference(exact.vram, start), -1) << c.what << ", " << how << ": nothing drawn";
            for (Path path : {Path::kSse2, Path::kAvx2}) {
                const Picture fast = draw_stepped(start, c, cut, scale, path);
                const char* loops = path == Path::kAvx2 ? "256-bit" : "128-bit";
                const long at = first_difference(exact.vram, fast.vram);
                EXPECT_EQ(at, -1) << c.what << ", " << how << ", " << loops << " loops, VRAM (" << at % 1024 << ", "
                                  << at / 1024 << ")";
                EXPECT_EQ(first_difference(exact.scaled, fast.scaled), -1)
                    << c.what << ", " << how << ", " << loops << " loops, scaled";
            }
        }
    }
}

// Shaded triangles whose vertex colours sit at the ends of 0..255: the vector spans do not limit
// their channels, which must then stay in range on every drawn pixel. Small and large random
// triangles of 15-bit texels (dark ones too, where a channel of 256 would show), edges leaning
// either way, drawn at every scale; every path draws the reference pixels.
Picture draw_colour_limits(const std::vector<uint16_t>& start, int scale, Path path) {
    sw_renderer_reset_for_test();
    std::vector<uint16_t> vram = start;
    sw_set_exact_only(path == Path::kExact);
    sw_set_avx2(path == Path::kAvx2);
    sw_renderer_init(vram.data());
    sw_renderer_set_scale(scale);
    // 15-bit page 15 (x 960-1023 holds texel columns 0-63), right of the draw area.
    sw_set_draw_area(0, 0, 959, 511);
    const uint32_t channels[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    std::mt19937 rng(34);
    for (int k = 0; k < 200; k++) {
        const int size = k % 4 == 0 ? 120 : 24;
        const int bx = static_cast<int>(rng() % 640), by = static_cast<int>(rng() % 200);
        int x[3], y[3], u[3], v[3];
        uint32_t colour[3];
        for (int i = 0; i < 3; i++) {
            x[i] = bx + static_cast<int>(rng() % size);
            y[i] = by + static_cast<int>(rng() % size);
            u[i] = static_cast<int>(rng() % 64);
            v[i] = static_cast<int>(rng() % 256);
            colour[i] = channels[rng() % 6] | channels[rng() % 6] << 8 | channels[rng() % 6] << 16;
        }
        sw_draw_shaded_textured_triangle(x[0], y[0], u[0], v[0], colour[0], x[1], y[1], u[1], v[1], colour[1], x[2],
                                         y[2], u[2], v[2], colour[2], 0, 0, 0x10F, 0);
    }
    return take_picture(std::move(vram));
}

TEST_P(SoftwareSpan8, ColoursAtTheEndsOfTheirRangeDrawTheReferencePixels) {
    std::vector<uint16_t> start(kVramPixels);
    fill_vram(start.data());
    // Dark texels (every channel below 16) in half the page: a channel of 256 instead of 255 doubles them.
    for (int v = 0; v < 256; v += 2)
        for (int c = 960; c < 1024; c++) start[v * 1024 + c] &= 0xBDEF;
    const Picture exact = draw_colour_limits(start, GetParam(), Path::kExact);
    EXPECT_NE(first_difference(exact.vram, start), -1) << "nothing drawn";
    for (Path path : {Path::kSse2, Path::kAvx2}) {
        const Picture fast = draw_colour_limits(start, GetParam(), path);
        const char* loops = path == Path::kAvx2 ? "256-bit" : "128-bit";
        const long at = first_difference(exact.vram, fast.vram);
        EXPECT_EQ(at, -1) << loops << " loops, VRAM (" << at % 1024 << ", " << at / 1024 << ")";
        EXPECT_EQ(first_difference(exact.scaled, fast.scaled), -1) << loops << " loops, scaled";
    }
}

// Triangles drawn over their own texels or CLUT: every pixel sees the pixels drawn before it, in
// every path.
class SoftwareSelfSampling : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        sw_renderer_reset_for_test();
        vram.assign(kVramPixels, 0);
        sw_set_exact_only(GetParam() == Path::kExact);
        sw_set_avx2(GetParam() == Path::kAvx2);
        sw_renderer_init(vram.data());
        sw_set_draw_area(0, 0, 1023, 511);
    }
    void TearDown() override {
        sw_set_exact_only(0);
        sw_renderer_reset_for_test();
    }
    uint16_t& px(int x, int y) { return vram[static_cast<size_t>(y) * 1024 + x]; }
    std::vector<uint16_t> vram;
};

TEST_P(SoftwareSelfSampling, ATriangleReadingThePixelLeftOfItSmearsItsFirstTexel) {
    // 15-bit page 0; the pixel at x samples texel x - 1 of its own row.
    for (int x = 0; x < 256; x++) px(x, 10) = static_cast<uint16_t>(100 + x);
    sw_draw_textured_triangle(1, 10, 0, 10, 101, 10, 100, 10, 1, 12, 0, 12, 0, 0, 0x100);
    for (int x = 1; x < 100; x++) ASSERT_EQ(px(x, 10), 100) << "x " << x;
}

TEST_P(SoftwareSelfSampling, ASpriteReadingThePixelLeftOfItSmearsItsFirstTexel) {
    for (int x = 0; x < 256; x++) px(x, 10) = static_cast<uint16_t>(100 + x);
    sw_draw_textured_rect(1, 10, 100, 1, 0, 10, 0, 0, 0x100);
    for (int x = 1; x <= 100; x++) ASSERT_EQ(px(x, 10), 100) << "x " << x;
}

TEST_P(SoftwareSelfSampling, ATriangleDrawingOverItsClutUsesTheEntryItWrote) {
    // 4-bit page 12 (x 768) of index 0 everywhere; CLUT at (100, 50) whose entry 0 is white.
    px(100, 50) = 0x7FFF;
    sw_set_color_modulation(64, 64, 64, 0);
    sw_draw_textured_triangle(90, 50, 0, 0, 130, 50, 40, 0, 90, 52, 0, 2, 100, 50, 12);
    const uint16_t half = rgb_half(0x7FFF), quarter = rgb_half(half);
    for (int x = 90; x <= 100; x++) ASSERT_EQ(px(x, 50), half) << "x " << x;
    for (int x = 101; x < 128; x++) ASSERT_EQ(px(x, 50), quarter) << "x " << x;
}

INSTANTIATE_TEST_SUITE_P(Paths, SoftwareSelfSampling, ::testing::Values(Path::kExact, Path::kSse2, Path::kAvx2),
                         [](const ::testing::TestParamInfo<Path>& info) {
                             return info.param == Path::kExact ? "exact" : info.param == Path::kSse2 ? "sse2" : "avx2";
                         });

}  // namespace

}  // namespace software_span8_test
