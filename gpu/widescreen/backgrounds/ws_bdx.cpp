// Backdrop extent detection: textured sprites of a native-wide frame are recorded into a grid of
// 8-pixel columns and row bands; a frame whose 4:3 area is covered while its full rows stop short of
// the revealed margins is a gap frame, and two within 7 frames confirm a 2D backdrop.
#include <algorithm>
#include <bit>

#include "gpu/widescreen/ws_services.h"

namespace {

// Ceiling of a / 8 for any sign.
int32_t ceil8(int32_t a) { return a >= 0 ? (a + 7) / 8 : -((-a) / 8); }

}  // namespace

extern "C" void ws_bdx_rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    WsBdx& b = ws_bdx;
    if (!b.active || !b.pending || left >= right || top >= bottom) return;
    b.results.sprites++;
    b.leftmost = std::min(b.leftmost, left);
    b.rightmost = std::max(b.rightmost, right);
    uint32_t mask = 0;
    const int32_t h = b.bands;
    for (int32_t r = 0; r < std::min(b.band_height, 32); r++) {
        const int32_t centre = r * h + h / 2;
        if (centre >= top && centre < bottom) mask |= 1u << r;
    }
    if (mask == 0) return;
    const int32_t c0 = std::max(0, ceil8(left - b.first_column - 4));
    const int32_t c1 = std::min(std::min(b.columns, 1024), ceil8(right - b.first_column - 4));
    for (int32_t c = c0; c < c1; c++) b.grid[c] |= mask;
}

extern "C" void ws_bdx_evaluate(void) {
    WsBdx& b = ws_bdx;
    WsBdxResults& r = b.results;
    const int32_t sprites = r.sprites;
    // The sprite count is per frame: it restarts with the next grid.
    r.sprites = 0;
    if (!b.active || sprites < 1 || b.offset <= 0 || b.width < 1 || b.height < 1) return;
    r.evaluations++;
    const int32_t columns = std::min(b.columns, 1024), rows = std::min(b.band_height, 32);
    const int32_t d = std::max(0, ceil8(0 - b.first_column - 4));
    const int32_t f = std::min(columns, ceil8(b.width - b.first_column - 4));
    const int32_t inner = std::max(0, f - d);
    uint32_t row_counts[32] = {};
    uint64_t covered = 0;
    for (int32_t c = d; c < f; c++) {
        covered += uint32_t(std::popcount(b.grid[c]));
        for (int32_t row = 0; row < rows; row++) row_counts[row] += (b.grid[c] >> row) & 1;
    }
    const uint64_t cells = uint64_t(rows) * uint64_t(inner);
    r.last_frame = int32_t(b.frame);
    r.min_x = b.leftmost;
    r.max_x = b.rightmost;
    r.offset = b.offset;
    r.inner_full = r.gap = 0;
    r.inner_percent = r.left_percent = r.right_percent = 0;
    r.sprites = sprites;
    if (cells == 0) return;
    r.inner_percent = int32_t(100 * covered / cells);
    if (covered * 100 < 90 * cells) return;
    r.inner_full = 1;
    uint32_t full = 0;
    for (int32_t row = 0; row < rows; row++)
        if (uint64_t(row_counts[row]) * 100 >= 90 * uint64_t(inner)) full |= 1u << row;
    auto margin = [&](int32_t from, int32_t to, int32_t* percent) {
        const uint64_t expected = uint64_t(std::popcount(full)) * uint64_t(std::max(0, to - from));
        uint64_t present = 0;
        for (int32_t c = from; c < to; c++) present += uint32_t(std::popcount(b.grid[c] & full));
        *percent = expected == 0 ? 100 : int32_t(present * 100 / expected);
        return present < expected;
    };
    const bool left_gap = margin(0, d, &r.left_percent);
    const bool right_gap = margin(f, columns, &r.right_percent);
    const bool short_left = b.first_column > -b.offset && b.leftmost > -b.offset;
    const bool short_right = b.first_column + 8 * columns < b.width + b.offset && b.rightmost < b.width + b.offset;
    if (!left_gap && !right_gap && !short_left && !short_right) return;
    r.gap = 1;
    r.gap_frames++;
    const int32_t now = int32_t(b.frame);
    if (r.gap_seen && uint32_t(now - r.last_gap_frame) <= 6) {
        r.confirmed = 1;
        r.confirmed_frame = now;
    }
    r.last_gap_frame = now;
    r.gap_seen = 1;
}

// A confirmed 2D backdrop: the latest gap frame is the confirmed one and at most 6 frames old.
extern "C" int ws_bdx_confirmed_at(uint32_t frame) {
    const WsBdxResults& r = ws_bdx.results;
    return r.confirmed && r.confirmed_frame == r.last_gap_frame && frame - uint32_t(r.confirmed_frame) <= 6 ? 1 : 0;
}
