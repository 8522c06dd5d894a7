// In-game menu drawn into a 32-bit 0xAARRGGBB pixel buffer with a built-in 5 x 7 font.
#include "launcher/runtime_ui/runtime_ui_soft.h"

#include <algorithm>
#include <cstring>

#include "launcher/window/launcher_theme.h"
#include "launcher/runtime_ui/runtime_layout.h"

namespace {

// Characters 32 to 95; row r is bits 5r..5r+4, bit 4 the leftmost column.
constexpr uint64_t kGlyphs[64] = {
    0, 0x100421084ULL, 0x100420A2EULL, 0x295F57D4AULL, 0x100420A2EULL, 0xE6820B38ULL, 0x100420A2EULL, 0x84ULL,
    0x88842082ULL, 0x208210888ULL, 0x100420A2EULL, 0x84F9080ULL, 0x208C00000ULL, 0xF8000ULL, 0x318000000ULL, 0x20820820ULL,
    0x3A39ACE2EULL, 0x388421184ULL, 0x7D041062EULL, 0x3A211105FULL, 0x85F928C2ULL, 0x3A210FA1FULL, 0x3A31F4106ULL, 0x21082083FULL,
    0x3A317462EULL, 0x30417C62EULL, 0x18C03180ULL, 0x208C03180ULL, 0x88882082ULL, 0x1F07C00ULL, 0x208208888ULL, 0x100420A2EULL,
    0x100420A2EULL, 0x4631FC62EULL, 0x7A31F463EULL, 0x3A308422EULL, 0x72518C65CULL, 0x7E10F421FULL, 0x4210F421FULL, 0x3E31BC22EULL,
    0x4631FC631ULL, 0x38842108EULL, 0x324210847ULL, 0x4654C5251ULL, 0x7E1084210ULL, 0x4631AD771ULL, 0x4633AE631ULL, 0x3A318C62EULL,
    0x4210F463EULL, 0x36558C62EULL, 0x4654F463EULL, 0x78217420FULL, 0x10842109FULL, 0x3A318C631ULL, 0x11518C631ULL, 0x2AB5AC631ULL,
    0x462A22A31ULL, 0x108454631ULL, 0x7E082083FULL, 0x39084210EULL, 0x100420A2EULL, 0x38421084EULL, 0x100420A2EULL, 0x7C0000000ULL,
};
constexpr uint64_t kQuestion = 0x100420A2EULL;

uint32_t rgb_of(const ZuzColor& c) {
    const auto ch = [](float v) { return uint32_t(int(v * 255.0f)) & 0xFFu; };
    return (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

uint32_t* row_ptr(uint32_t* pixels, int pitch, int y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) + size_t(y) * size_t(pitch));
}

int text_width(const char* text, int s) { return 6 * s * runtime_text_chars(text); }

void bar(uint32_t* px, int w, int h, int pitch, int x, int y, int bw, int bh, const ZuzColor& c) {
    rect(px, w, h, pitch, x, y, bw, bh, rgb_of(c), 255);
}

void backdrop(uint32_t* px, int w, int h, int pitch, float dim) {
    const float q = dim * 130.0f / 0.5882353f;
    const int a = q >= 255.0f ? 255 : int(q);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = row_ptr(px, pitch, y);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            const uint32_t r = ((p >> 16) & 0xFFu) * uint32_t(255 - a) / 255u;
            const uint32_t g = ((p >> 8) & 0xFFu) * uint32_t(255 - a) / 255u;
            const uint32_t b = (p & 0xFFu) * uint32_t(255 - a) / 255u;
            row[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
}

struct Canvas {
    uint32_t* px;
    int w, h, pitch;
    void text(int x, int y, int s, const ZuzColor& c, const char* t, int limit) const {
        draw_text(px, w, h, pitch, x, y, s, rgb_of(c), t, limit);
    }
};

void draw_item_row(const Canvas& cv, const ZorvRuntimeUi* ui, const LauncherTheme& th, const RuntimeLayout& l,
                   const ZorvRuntimeUiItem* item, bool selected, int y) {
    const int s = l.scale;
    const int right = l.panel_x + l.panel_w - l.pad;
    const bool lit = selected && zorv_runtime_ui_item_enabled(ui, item);
    const ZuzColor& label_c = lit ? th.text : th.text_muted;
    char value[96];
    runtime_ui_value_text(ui, item, value, sizeof value);
    const char* label = item->label != nullptr ? item->label : "";
    if (l.touch && item->kind <= 2) {
        const int n = runtime_text_chars(value);
        const int plus_x = right - 22 * s;
        const int minus_x = plus_x - 22 * s - (6 * n + 8) * s;
        outline(cv.px, cv.w, cv.h, cv.pitch, minus_x, y - s, 22 * s, 22 * s, s, rgb_of(th.border));
        outline(cv.px, cv.w, cv.h, cv.pitch, plus_x, y - s, 22 * s, 22 * s, s, rgb_of(th.border));
        const int sign_y = y - s + 15 * s / 2;
        cv.text(minus_x + 8 * s, sign_y, s, label_c, "-", right);
        cv.text(plus_x + 8 * s, sign_y, s, label_c, "+", right);
        cv.text(plus_x - (6 * n + 4) * s, y, s, label_c, value, plus_x - 4 * s);
        cv.text(l.panel_x + l.pad, y, s, label_c, label, minus_x - 4 * s);
        return;
    }
    const int vx = right - text_width(value, s);
    cv.text(vx, y, s, lit ? th.highlight : th.text_muted, value, right);
    cv.text(l.panel_x + l.pad, y, s, label_c, label, vx - 8 * s);
}

void draw_footer(const Canvas& cv, const ZorvRuntimeUi* ui, const LauncherTheme& th, const RuntimeLayout& l) {
    const int s = l.scale;
    const int right = l.panel_x + l.panel_w - l.pad;
    if (l.touch) {
        const RuntimeLayoutButton* buttons[] = {&l.back, &l.up, &l.down, &l.close};
        const char* words[] = {"Back", "Up", "Down", "Close"};
        for (int k = 0; k < 4; ++k) {
            const RuntimeLayoutButton& b = *buttons[k];
            outline(cv.px, cv.w, cv.h, cv.pitch, b.x, b.y, b.w, b.h, s, rgb_of(th.border));
            const int x = b.x + (b.w - 6 * s * int(std::strlen(words[k]))) / 2;
            cv.text(x, b.y + (22 * s - 7 * s) / 2, s, th.text, words[k], b.x + b.w);
        }
        return;
    }
    const char* hint = "UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT";
    if (ui->in_section) {
        char name[2];
        const ZorvRuntimeUiItem* item = zorv_runtime_ui_page_entry(ui, ui->row, name, sizeof name);
        if (item != nullptr && item->help != nullptr && item->help[0] != '\0') {
            hint = item->help;
        } else if (item == nullptr && ui->row < zorv_runtime_ui_page_entry_count(ui)) {
            hint = "ENTER OPEN  ESC BACK";
        }
    }
    // Two lines under the list; a hint longer than the first breaks at its last space that fits.
    const int x = l.panel_x + l.pad;
    const size_t fits = size_t(std::max(1, (right - x + s) / (6 * s)));
    const size_t length = std::strlen(hint);
    size_t cut = length;
    if (runtime_text_chars(hint) > int(fits)) {
        cut = fits < length ? fits : length;
        while (cut > 0 && hint[cut] != ' ') --cut;
        if (cut == 0) cut = fits;
    }
    char first[128];
    const size_t n = std::min(cut, sizeof first - 1);
    std::memcpy(first, hint, n);
    first[n] = '\0';
    cv.text(x, l.list_bottom + 3 * s, s, th.text_muted, first, right);
    const char* rest = hint + cut;
    while (*rest == ' ') ++rest;
    if (*rest != '\0') cv.text(x, l.list_bottom + 12 * s, s, th.text_muted, rest, right);
}

}  // namespace

uint64_t runtime_ui_glyph(unsigned char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
    if (c < 32 || c > 95) return kQuestion;
    return kGlyphs[c - 32];
}

void rect(uint32_t* pixels, int width, int height, int pitch, int x, int y, int w, int h, uint32_t rgb, int alpha) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min<long long>(width, (long long)x + w), y1 = std::min<long long>(height, (long long)y + h);
    if (x0 >= x1 || y0 >= y1) return;
    const uint32_t a = uint32_t(std::clamp(alpha, 0, 255));
    const uint32_t solid = 0xFF000000u | (rgb & 0xFFFFFFu);
    for (int yy = y0; yy < y1; ++yy) {
        uint32_t* row = row_ptr(pixels, pitch, yy);
        if (a == 255) {
            std::fill(row + x0, row + x1, solid);
            continue;
        }
        for (int xx = x0; xx < x1; ++xx) {
            const uint32_t old = row[xx];
            uint32_t out = 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t c = (rgb >> shift) & 0xFFu, o = (old >> shift) & 0xFFu;
                out |= ((a * c + (255 - a) * o) / 255u) << shift;
            }
            row[xx] = out;
        }
    }
}

void outline(uint32_t* pixels, int width, int height, int pitch, int x, int y, int w, int h, int thickness,
             uint32_t rgb) {
    const int t = thickness;
    rect(pixels, width, height, pitch, x, y, w, t, rgb, 255);
    rect(pixels, width, height, pitch, x, y + h - t, w, t, rgb, 255);
    rect(pixels, width, height, pitch, x, y, t, h, rgb, 255);
    rect(pixels, width, height, pitch, x + w - t, y, t, h, rgb, 255);
}

void draw_text(uint32_t* pixels, int width, int height, int pitch, int x, int y, int scale, uint32_t rgb,
               const char* text, int limit) {
    if (text == nullptr) return;
    const int s = scale;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p >= 0x80) continue;  // bytes of multi-byte characters draw nothing
        if (x + 5 * s > limit) return;
        const uint64_t g = runtime_ui_glyph(*p);
        for (int r = 0; r < 7; ++r) {
            for (int c = 0; c < 5; ++c) {
                if ((g >> (5 * r + (4 - c))) & 1u) rect(pixels, width, height, pitch, x + c * s, y + r * s, s, s, rgb, 255);
            }
        }
        x += 6 * s;
    }
}

void render_toast_argb(const ZorvRuntimeUi* ui, uint32_t* pixels, int width, int height, int pitch, int scale) {
    const int s = scale;
    const LauncherTheme th = launcher_theme_by_name(ui->desc.platform);
    char lines[8][320];
    int count = 0;
    const bool has_title = ui->toast_title[0] != '\0';
    if (has_title) std::memcpy(lines[count++], ui->toast_title, sizeof ui->toast_title);
    const char* p = ui->toast_body;
    while (*p != '\0' && count < 8) {
        const size_t n = std::strcspn(p, "\n");
        std::memcpy(lines[count], p, n);
        lines[count++][n] = '\0';
        p += n;
        if (*p == '\n') ++p;
    }
    int widest = 0;
    for (int i = 0; i < count; ++i) widest = std::max(widest, text_width(lines[i], s));
    const int bw = std::min(8 * s + widest, width - 2 * s);
    const int bx = (width - bw) / 2;
    const int by = 4 * s;
    const int bh = 6 * s + 9 * s * count;
    rect(pixels, width, height, pitch, bx, by, bw, bh, rgb_of(th.panel), int(ui->opacity * 230.0f));
    outline(pixels, width, height, pitch, bx, by, bw, bh, std::max(1, s / 2), rgb_of(th.highlight));
    for (int i = 0; i < count; ++i) {
        const ZuzColor& c = i == 0 && has_title ? th.highlight : th.text;
        draw_text(pixels, width, height, pitch, bx + 4 * s, 8 * s + 9 * s * i, s, rgb_of(c), lines[i], bx + bw - 4 * s);
    }
}

extern "C" void zorv_runtime_ui_render_argb8888(ZorvRuntimeUi* ui, uint32_t* pixels, int width, int height,
                                                int pitch) {
    if (ui == nullptr || pixels == nullptr || width < 1 || height < 1 || pitch < 4 * width) return;
    const bool toast = zorv_runtime_ui_toast_visible(ui) != 0;
    if (!ui->open) {
        if (toast) render_toast_argb(ui, pixels, width, height, pitch, height >= 224 ? height / 224 : 1);
        return;
    }
    const LauncherTheme th = launcher_theme_by_name(ui->desc.platform);
    RuntimeLayout l;
    runtime_layout(&l, ui, width, height);
    const int s = l.scale;
    const int right = l.panel_x + l.panel_w - l.pad;
    const Canvas cv{pixels, width, height, pitch};
    backdrop(pixels, width, height, pitch, ui->dim);
    rect(pixels, width, height, pitch, l.panel_x, l.panel_y, l.panel_w, l.panel_h, rgb_of(th.panel),
         int(ui->opacity * 238.0f));
    outline(pixels, width, height, pitch, l.panel_x, l.panel_y, l.panel_w, l.panel_h, s, rgb_of(th.highlight));
    cv.text(l.panel_x + l.pad, l.panel_y + l.pad, s, th.highlight,
            ui->desc.title != nullptr ? ui->desc.title : "Settings", right);
    char crumb[256];
    const char* subtitle = runtime_layout_subtitle(ui, crumb, sizeof crumb);
    if (subtitle[0] != '\0') {
        const int x = std::max(right - text_width(subtitle, s), l.panel_x + l.pad);
        cv.text(x, l.panel_y + l.pad + (l.title_extra != 0 ? 10 * s : 0), s, th.text_muted, subtitle, right);
    }
    bar(pixels, width, height, pitch, l.panel_x + l.pad, l.panel_y + 24 * s + l.title_extra, l.panel_w - 2 * l.pad, s,
        th.border);
    const size_t selected = ui->in_section ? ui->row : ui->section;
    for (int i = 0; i < l.visible_rows && l.first_row + size_t(i) < l.row_count; ++i) {
        const size_t index = l.first_row + size_t(i);
        const int y = l.header_h + i * l.row_h;
        const bool sel = index == selected;
        if (sel) {
            bar(pixels, width, height, pitch, l.panel_x + l.pad / 2, l.header_h - 3 * s + i * l.row_h, l.panel_w - l.pad,
                l.row_h, th.control_hover);
        }
        char name[96];
        const ZorvRuntimeUiItem* item = nullptr;
        if (ui->in_section) {
            item = zorv_runtime_ui_page_entry(ui, index, name, sizeof name);
        } else {
            std::strncpy(name, ui->section_names[index], sizeof name - 1);
            name[sizeof name - 1] = '\0';
        }
        if (item != nullptr) {
            draw_item_row(cv, ui, th, l, item, sel, y);
            continue;
        }
        cv.text(l.panel_x + l.pad, y, s, sel ? th.text : th.text_muted, name, right - 12 * s);
        cv.text(right - 5 * s, y, s, sel ? th.highlight : th.text_muted, ">", right);
    }
    bar(pixels, width, height, pitch, l.panel_x + l.pad, l.list_bottom - 4 * s, l.panel_w - 2 * l.pad, s, th.border);
    draw_footer(cv, ui, th, l);
    if (ui->status_frames > 0) {
        const int y = l.touch ? l.list_bottom + 24 * s : l.panel_y + l.panel_h - 8 * s;
        cv.text(right - text_width(ui->status, s), y, s, th.highlight, ui->status, right);
        --ui->status_frames;
    }
    if (toast) render_toast_argb(ui, pixels, width, height, pitch, s);
}
