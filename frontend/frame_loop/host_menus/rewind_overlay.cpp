// The rewind browser's overlay image: title, position text, thumbnails laid out from the
// selection, and the hint row with its three button glyphs.
#include "frontend/frame_loop/host_menus/rewind_overlay.h"

#include <cstdio>
#include <cstring>

#include "frontend/frame_loop/input/host_keymap.h"
#include "frontend/frame_loop/host_menus/overlay_canvas.h"
#include "state/rewind/rewind.h"

namespace {

constexpr int W = REWIND_OVERLAY_W;
constexpr int H = REWIND_OVERLAY_H;
constexpr uint32_t kBackground = 0xE0101218u;
constexpr uint32_t kTitle = 0xFFFFD24Du;
constexpr uint32_t kText = 0xFFE8E8E8u;
constexpr uint32_t kEmpty = 0xFF888888u;
constexpr uint32_t kHint = 0xFFE2E5EBu;
constexpr uint32_t kMenu = 0xFFAAAAAAu;
constexpr uint32_t kFrame = 0xFF3A3A3Au;
constexpr uint32_t kRing = 0xFFFF6B6Bu;
constexpr uint32_t kCross = 0xFF5FA8FFu;
constexpr uint32_t kPad = 0xFFD7DCE6u;
constexpr int kHintY = 159;

uint32_t s_image[W * H];
const OverlayCanvas kCanvas{s_image, W, H, W};

void text(int x, int y, const char* s, uint32_t colour) { canvas_text(kCanvas, x, y, s, colour); }

// The three 17-pixel glyphs of the hint row, centred 8 pixels in from (x, y).
void ring_glyph(int x, int y) {
    for (int dy = -8; dy <= 8; ++dy) {
        for (int dx = -8; dx <= 8; ++dx) {
            const int d = dx * dx + dy * dy;
            if (d <= 64 && d >= 25) canvas_put(kCanvas, x + 8 + dx, y + 8 + dy, kRing);
        }
    }
}

void cross_glyph(int x, int y) {
    for (int i = 1; i < 16; ++i) {
        for (int t = 0; t < 2; ++t) {
            canvas_put(kCanvas, x + i + t, y + i, kCross);
            canvas_put(kCanvas, x + 16 - i - t, y + i, kCross);
        }
    }
}

void pad_glyph(int x, int y) {
    canvas_fill(kCanvas, x + 6, y, 5, 17, kPad);
    canvas_fill(kCanvas, x, y + 6, 17, 5, kPad);
}

// Entry i's thumbnail scaled from 128 x 96 by nearest sampling, inside a frame of `border` pixels.
void thumbnail(const uint32_t* thumb, int x, int y, int w, int h, int border, uint32_t frame) {
    canvas_fill(kCanvas, x - border, y - border, w + 2 * border, h + 2 * border, frame);
    canvas_blit_scaled(kCanvas, thumb, REWIND_THUMB_W, REWIND_THUMB_H, x, y, w, h);
}

void draw() {
    for (uint32_t& p : s_image) p = kBackground;
    text(12, 8, "REWIND", kTitle);
    const int count = int(psx_rewind_snap_count());
    const int selected = psx_rewind_selected();
    uint32_t frame = 0;
    char line[64];
    if (count > 0 && psx_rewind_entry(selected, &frame) != nullptr) {
        std::snprintf(line, sizeof line, "%d / %u   F%u", selected + 1, unsigned(count), frame);
        text(120, 8, line, kText);
    } else {
        text(120, 8, "NO SNAPSHOTS YET", kEmpty);
    }
    pad_glyph(12, kHintY);
    text(36, kHintY + 4, "SEEK", kHint);
    cross_glyph(116, kHintY);
    text(140, kHintY + 4, "LOAD", kHint);
    ring_glyph(216, kHintY);
    text(240, kHintY + 4, "CLOSE", kHint);
    char key[64];
    const char* label = host_keymap_label(HOST_KEY_REWIND, key, sizeof key);
    std::snprintf(line, sizeof line, "%s MENU", label != nullptr && label[0] != '\0' ? label : "F8");
    text(512, kHintY + 4, line, kMenu);
    for (int i = 0; i < count; ++i) {
        const uint32_t* thumb = psx_rewind_entry(i, nullptr);
        const int x = (i - selected) * 106 + (i <= selected ? 260 : 284);
        if (i == selected) {
            thumbnail(thumb, x, 20, 120, 90, 3, kTitle);
        } else {
            thumbnail(thumb, x, 28, 96, 72, 1, kFrame);
        }
    }
}

}  // namespace

extern "C" int psx_rewind_overlay_image(const uint32_t** pixels, int* width, int* height) {
    if (psx_rewind_slide() <= 0.01f) {
        *pixels = nullptr;
        *width = *height = 0;
        return 0;
    }
    if (psx_rewind_take_redraw()) draw();
    *pixels = s_image;
    *width = W;
    *height = H;
    return 1;
}
