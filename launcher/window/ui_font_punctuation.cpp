// Punctuation glyphs of our own for the GUI library's built-in font.
#include "launcher/window/ui_font_punctuation.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

enum class Shape { em_dash, en_dash, ellipsis, right, left, up, down, single_open, single_close, double_open,
                   double_close, bullet };

struct Mark {
    ImWchar code;
    Shape shape;
};

constexpr Mark kMarks[] = {
    {0x2014, Shape::em_dash},      {0x2013, Shape::en_dash},      {0x2026, Shape::ellipsis},
    {0x2192, Shape::right},        {0x2190, Shape::left},         {0x2191, Shape::up},
    {0x2193, Shape::down},         {0x2018, Shape::single_open},  {0x2019, Shape::single_close},
    {0x201C, Shape::double_open},  {0x201D, Shape::double_close}, {0x2022, Shape::bullet},
};

// A reserved glyph: the atlas rectangle and what to draw in it.
struct Reserved {
    int rect;
    Shape shape;
    int stroke;
};
std::vector<Reserved> s_reserved;

// One glyph cell of `w` x `h` alpha pixels at (x0, y0) of the atlas.
struct Cell {
    unsigned char* pixels;
    int pitch, x0, y0, w, h;
    void dot(int x, int y, int size) const {
        for (int dy = 0; dy < size; ++dy)
            for (int dx = 0; dx < size; ++dx) {
                const int px = x + dx, py = y + dy;
                if (px >= 0 && py >= 0 && px < w && py < h) pixels[(y0 + py) * pitch + x0 + px] = 0xFF;
            }
    }
    void hline(int x0_, int x1, int y, int t) const {
        for (int x = x0_; x <= x1; ++x) dot(x, y, t);
    }
    void vline(int x, int y0_, int y1, int t) const {
        for (int y = y0_; y <= y1; ++y) dot(x, y, t);
    }
};

void draw(const Cell& c, Shape shape, int t) {
    const int mid = c.h * 11 / 20;
    const int cx = (c.w - t) / 2;
    const int head = std::max(2, c.w / 3);
    switch (shape) {
        case Shape::em_dash: c.hline(0, c.w - t, mid, t); break;
        case Shape::en_dash: c.hline(c.w / 6, c.w - 1 - c.w / 6 - t, mid, t); break;
        case Shape::ellipsis:
            for (int i = 0; i < 3; ++i) c.dot(c.w * (1 + 2 * i) / 6 - t / 2, c.h * 3 / 4, t);
            break;
        case Shape::right:
            c.hline(0, c.w - 1 - t, mid, t);
            for (int k = 0; k <= head; ++k) c.vline(c.w - 1 - t - k, mid - k, mid + k, t);
            break;
        case Shape::left:
            c.hline(0, c.w - 1 - t, mid, t);
            for (int k = 0; k <= head; ++k) c.vline(k, mid - k, mid + k, t);
            break;
        case Shape::up: {
            const int top = c.h / 4;
            c.vline(cx, top, c.h * 7 / 8, t);
            for (int k = 0; k <= head; ++k) c.hline(cx - k, cx + k, top + k, t);
            break;
        }
        case Shape::down: {
            const int bottom = c.h * 7 / 8;
            c.vline(cx, c.h / 4, bottom, t);
            for (int k = 0; k <= head; ++k) c.hline(cx - k, cx + k, bottom - k, t);
            break;
        }
        case Shape::single_open:
        case Shape::single_close:
        case Shape::double_open:
        case Shape::double_close: {
            const bool open = shape == Shape::single_open || shape == Shape::double_open;
            const bool pair = shape == Shape::double_open || shape == Shape::double_close;
            const int top = c.h / 5, length = std::max(2, c.h / 6);
            for (int i = 0; i < (pair ? 2 : 1); ++i) {
                const int x = pair ? c.w / 4 + i * c.w / 3 : cx;
                c.vline(x, top, top + length, t);
                c.dot(open ? x + t : x - t, open ? top : top + length, t);
            }
            break;
        }
        case Shape::bullet: {
            const int size = std::max(2, c.w / 3);
            c.dot((c.w - size) / 2, mid - size / 2, size);
            break;
        }
    }
}

}  // namespace

void font_punctuation_reserve(ImFontAtlas* atlas, ImFont* font, float px) {
    s_reserved.clear();
    if (atlas == nullptr || font == nullptr || !(px > 0.0f)) return;
    // The built-in font's cell: 7 x 13 pixels at its own size of 13.
    const int w = std::max(4, int(std::lround(px * 7.0f / 13.0f)));
    const int h = std::max(6, int(std::lround(px)));
    const int stroke = std::max(1, int(std::lround(px / 13.0f)));
    for (const Mark& m : kMarks) {
        const int rect = atlas->AddCustomRectFontGlyph(font, m.code, w, h, float(w), ImVec2(0.0f, 0.0f));
        s_reserved.push_back({rect, m.shape, stroke});
    }
}

void font_punctuation_paint(ImFontAtlas* atlas) {
    if (atlas == nullptr || atlas->TexPixelsAlpha8 == nullptr) return;
    for (const Reserved& r : s_reserved) {
        const ImFontAtlasCustomRect* rect = atlas->GetCustomRectByIndex(r.rect);
        if (rect == nullptr || !rect->IsPacked()) continue;
        const Cell cell{atlas->TexPixelsAlpha8, atlas->TexWidth, rect->X, rect->Y, rect->Width, rect->Height};
        draw(cell, r.shape, r.stroke);
    }
    s_reserved.clear();
}
