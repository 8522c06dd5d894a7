// On-screen messages and volume: one file-level instance on the emulation thread, images
// re-rendered only when their content changed.
#include "frontend/frame_loop/host_menus/host_osd.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/frame_loop/host_menus/font8x8.h"

namespace {

constexpr uint32_t kBackground = 0xFF202020u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kFrame = 0xFFE0E0E0u;
constexpr uint32_t kRed = 0xFFE8262Au;
constexpr size_t kColumns = 38;

struct Osd {
    char message[256];
    bool message_active;
    uint32_t message_expiry;
    char status[256];
    bool status_shown;
    char diag1[38];
    char diag2[38];
    bool diag_visible;
    int volume_level;
    bool volume_active;
    uint32_t volume_expiry;
    int host_volume;
    bool rec;
    bool erase_pending;
    bool text_message_valid;
    bool text_status_valid;
    bool text_diag_valid;
    bool volume_valid;
};

Osd s_osd;
uint32_t s_text[HOST_OSD_TEXT_MAX_W * HOST_OSD_TEXT_MAX_H];
int s_text_w = 0;
int s_text_h = 0;
uint32_t s_volume[HOST_OSD_VOLUME_W * HOST_OSD_VOLUME_H];
uint32_t s_rec[HOST_OSD_REC_W * HOST_OSD_REC_H];
bool s_rec_drawn = false;
HostOsdOverlays s_overlays = {};
uint32_t (*s_tick)(void) = nullptr;

struct CachedTexture {
    SDL_Texture* texture;
    SDL_Renderer* renderer;
    int w;
    int h;
};
enum { TEX_TEXT, TEX_VOLUME, TEX_REC, TEX_REWIND, TEX_MENU, TEX_COUNT };
CachedTexture s_textures[TEX_COUNT];

uint32_t now_ms() { return s_tick ? s_tick() : SDL_GetTicks(); }
bool expired(uint32_t expiry) { return int32_t(now_ms() - expiry) >= 0; }

void reset_state() {
    s_osd = Osd{};
    s_osd.host_volume = 100;
}

struct Init {
    Init() { reset_state(); }
} s_init;

void retire_message_if_expired() {
    if (s_osd.message_active && expired(s_osd.message_expiry)) {
        s_osd.message_active = false;
        s_osd.message[0] = '\0';
        s_osd.text_message_valid = false;
        s_osd.erase_pending = true;
    }
}

void retire_volume_if_expired() {
    if (s_osd.volume_active && expired(s_osd.volume_expiry)) {
        s_osd.volume_active = false;
        s_osd.volume_valid = false;
        s_osd.erase_pending = true;
    }
}

bool anything_visible() {
    return s_osd.message_active || s_osd.status_shown || s_osd.diag_visible || s_osd.volume_active || s_osd.rec;
}

void draw_glyph(uint32_t* image, int w, int h, unsigned char code, int x0, int y0, int scale, uint32_t colour) {
    const uint8_t* rows = font8x8_glyph(code);
    for (int r = 0; r < 8; ++r) {
        for (int b = 0; b < 8; ++b) {
            if (!(rows[r] >> b & 1)) continue;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    const int x = x0 + scale * b + dx, y = y0 + scale * r + dy;
                    if (x >= 0 && y >= 0 && x < w && y < h) image[y * w + x] = colour;
                }
            }
        }
    }
}

// Word wrap of text into at most max_lines lines of 38 columns; the rest that did not fit.
std::string wrap(const std::string& text, size_t start, int max_lines, std::vector<std::string>& lines) {
    size_t pos = start;
    while (int(lines.size()) < max_lines) {
        while (pos < text.size() && text[pos] == ' ') ++pos;
        if (pos >= text.size()) break;
        std::string line;
        for (;;) {
            size_t p = pos;
            while (p < text.size() && text[p] == ' ') ++p;
            size_t end = p;
            while (end < text.size() && text[end] != ' ') ++end;
            const size_t word = end - p;
            if (word == 0) {
                pos = p;
                break;
            }
            if (line.empty()) {
                if (word > kColumns) {  // a long word fills the line and continues on the next
                    line = text.substr(p, kColumns);
                    pos = p + kColumns;
                    break;
                }
                line = text.substr(p, word);
                pos = end;
            } else if (line.size() + 1 + word <= kColumns) {
                line += ' ';
                line += text.substr(p, word);
                pos = end;
            } else {
                break;
            }
        }
        lines.push_back(line);
    }
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return text.substr(pos < text.size() ? pos : text.size());
}

std::vector<std::string> message_lines(const std::string& source) {
    std::vector<std::string> lines;
    if (source.size() <= kColumns) {
        lines.push_back(source);
        return lines;
    }
    const size_t colon = source.find(": ");
    if (colon != std::string::npos && colon <= 37 && colon + 2 < source.size()) {
        lines.push_back(source.substr(0, colon + 1));
        if (wrap(source, colon + 1, 3, lines).empty()) return lines;
        lines.clear();  // the reason does not fit in two lines: wrap the whole text instead
    }
    if (!wrap(source, 0, 3, lines).empty() && lines.size() == 3) {
        std::string& last = lines[2];
        if (last.size() > 35) last.resize(35);
        last += "...";
    }
    return lines;
}

void render_text() {
    const std::string text =
        font8x8_fold_utf8(s_osd.message_active ? s_osd.message : (s_osd.status_shown ? s_osd.status : ""));
    const char* source = text.c_str();
    std::vector<std::string> lines;
    int pitch_y = 20;
    if (!s_osd.diag_visible) {
        if (source[0] != '\0') lines = message_lines(source);
    } else {
        char composed[117];
        const bool has_source = source[0] != '\0';
        const bool has_line1 = s_osd.diag1[0] != '\0';
        std::snprintf(composed, sizeof composed, "%.63s%s%s%s%s", source, has_source && has_line1 ? "\n" : "",
                      font8x8_fold_utf8(s_osd.diag1).c_str(), s_osd.diag2[0] && (has_source || has_line1) ? "\n" : "",
                      font8x8_fold_utf8(s_osd.diag2).c_str());
        const char* p = composed;
        while (lines.size() < 3) {
            const char* nl = std::strchr(p, '\n');
            std::string line = nl ? std::string(p, size_t(nl - p)) : std::string(p);
            if (line.size() > kColumns) line.resize(kColumns);
            lines.push_back(line);
            if (!nl) break;
            p = nl + 1;
        }
        pitch_y = 16;
    }
    size_t longest = 0;
    for (const std::string& line : lines) longest = line.size() > longest ? line.size() : longest;
    int w = lines.empty() ? 8 : int(16 * longest + 8);
    if (w > HOST_OSD_TEXT_MAX_W) w = HOST_OSD_TEXT_MAX_W;
    int h = 24;
    if (s_osd.diag_visible) {
        h = 16 * int(lines.size()) + 8;
    } else if (!lines.empty()) {
        h = 24 + 20 * (int(lines.size()) - 1);
    }
    if (h > HOST_OSD_TEXT_MAX_H) h = HOST_OSD_TEXT_MAX_H;
    s_text_w = w;
    s_text_h = h;
    for (int i = 0; i < w * h; ++i) s_text[i] = kBackground;
    for (size_t li = 0; li < lines.size(); ++li) {
        for (size_t c = 0; c < lines[li].size(); ++c) {
            draw_glyph(s_text, w, h, static_cast<unsigned char>(lines[li][c]), 4 + 16 * int(c), 4 + pitch_y * int(li),
                       2, kWhite);
        }
    }
}

void render_volume() {
    for (int y = 0; y < HOST_OSD_VOLUME_H; ++y) {
        for (int x = 0; x < HOST_OSD_VOLUME_W; ++x) {
            const bool frame = y < 4 || y >= 236 || x < 4 || x >= 28;
            s_volume[y * HOST_OSD_VOLUME_W + x] = frame ? kFrame : kBackground;
        }
    }
    const int n = (s_osd.volume_level * 232 + 50) / 100;
    for (int y = 236 - n; y <= 235; ++y) {
        for (int x = 4; x <= 27; ++x) s_volume[y * HOST_OSD_VOLUME_W + x] = kWhite;
    }
}

void render_rec() {
    std::memset(s_rec, 0, sizeof s_rec);
    for (int y = 0; y < 16; ++y) {
        int from = 0, to = 15;
        if (y <= 1 || y >= 14) {
            from = 4;
            to = 11;
        } else if (y <= 3 || y >= 12) {
            from = 2;
            to = 13;
        }
        for (int x = from; x <= to; ++x) s_rec[y * HOST_OSD_REC_W + x] = kRed;
    }
    draw_glyph(s_rec, HOST_OSD_REC_W, HOST_OSD_REC_H, 'R', 24, 0, 2, kRed);
    draw_glyph(s_rec, HOST_OSD_REC_W, HOST_OSD_REC_H, 'E', 40, 0, 2, kRed);
    draw_glyph(s_rec, HOST_OSD_REC_W, HOST_OSD_REC_H, 'C', 56, 0, 2, kRed);
    s_rec_drawn = true;
}

int give(const uint32_t* image, int w, int h, const uint32_t** pixels, int* width, int* height) {
    if (pixels) *pixels = image;
    if (width) *width = image ? w : 0;
    if (height) *height = image ? h : 0;
    return image ? 1 : 0;
}

void blit(int slot, SDL_Renderer* renderer, const uint32_t* pixels, int w, int h, int x, int y, int dw, int dh) {
    CachedTexture& c = s_textures[slot];
    // A texture of another renderer belongs to it (and went with it when it was destroyed).
    if (c.texture && c.renderer != renderer) c.texture = nullptr;
    if (c.texture && (c.w != w || c.h != h)) {
        SDL_DestroyTexture(c.texture);
        c.texture = nullptr;
    }
    if (!c.texture) {
        c.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!c.texture) return;
        SDL_SetTextureBlendMode(c.texture, SDL_BLENDMODE_BLEND);
        c.renderer = renderer;
        c.w = w;
        c.h = h;
    }
    void* locked = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(c.texture, nullptr, &locked, &pitch) == 0) {
        for (int row = 0; row < h; ++row) {
            std::memcpy(static_cast<uint8_t*>(locked) + size_t(row) * size_t(pitch), pixels + size_t(row) * size_t(w),
                        size_t(w) * 4);
        }
        SDL_UnlockTexture(c.texture);
    }
    const SDL_FRect target = {float(x), float(y), float(dw > 0 ? dw : w), float(dh > 0 ? dh : h)};
    SDL_RenderTexture(renderer, c.texture, nullptr, &target);
}

void output_size(SDL_Renderer* renderer, int& w, int& h) {
    w = h = 0;
    SDL_RendererLogicalPresentation mode;
    if (!(SDL_GetRenderLogicalPresentation(renderer, &w, &h, &mode) && w >= 1 && h > 0)) {
        SDL_GetRenderOutputSize(renderer, &w, &h);
    }
    if (w <= 0) w = 640;
    if (h <= 0) h = 480;
}

}  // namespace

extern "C" void host_osd_push(const char* text, int duration_ms) {
    if (!text || !text[0]) return;
    std::snprintf(s_osd.message, sizeof s_osd.message, "%s", text);
    s_osd.message_active = true;
    s_osd.message_expiry = now_ms() + uint32_t(duration_ms > 0 ? duration_ms : 2000);
    s_osd.text_message_valid = false;
    s_osd.erase_pending = false;
}

extern "C" void host_osd_set_status(const char* text) {
    if (!text || !text[0]) {
        if (s_osd.status_shown) s_osd.erase_pending = true;
        s_osd.status_shown = false;
        s_osd.status[0] = '\0';
        s_osd.text_status_valid = false;
        return;
    }
    std::snprintf(s_osd.status, sizeof s_osd.status, "%s", text);
    s_osd.status_shown = true;
    s_osd.text_status_valid = false;
    s_osd.erase_pending = false;
}

extern "C" int host_osd_set_diagnostics(const char* line1, const char* line2) {
    char a[38], b[38];
    std::snprintf(a, sizeof a, "%.37s", line1 ? line1 : "");
    std::snprintf(b, sizeof b, "%.37s", line2 ? line2 : "");
    if (std::strcmp(a, s_osd.diag1) == 0 && std::strcmp(b, s_osd.diag2) == 0) return 0;
    const bool was_visible = s_osd.diag_visible;
    std::memcpy(s_osd.diag1, a, sizeof a);
    std::memcpy(s_osd.diag2, b, sizeof b);
    s_osd.diag_visible = a[0] != '\0' || b[0] != '\0';
    s_osd.text_diag_valid = false;
    if (was_visible && !s_osd.diag_visible) s_osd.erase_pending = true;
    return 1;
}

extern "C" void host_osd_show_volume(int level, int duration_ms) {
    s_osd.volume_level = level < 0 ? 0 : (level > 100 ? 100 : level);
    s_osd.volume_active = true;
    s_osd.volume_expiry = now_ms() + uint32_t(duration_ms > 0 ? duration_ms : 2000);
    s_osd.volume_valid = false;
    s_osd.erase_pending = false;
}

extern "C" int host_volume_get(void) { return s_osd.host_volume; }

extern "C" void host_volume_set(int volume) { s_osd.host_volume = volume < 0 ? 0 : (volume > 100 ? 100 : volume); }

extern "C" int host_volume_adjust(int delta) {
    host_volume_set(s_osd.host_volume + delta);
    host_osd_show_volume(s_osd.host_volume, 2000);
    return s_osd.host_volume;
}

extern "C" void host_osd_set_rec(int on) {
    if (s_osd.rec && !on) s_osd.erase_pending = true;
    s_osd.rec = on != 0;
}

extern "C" int host_osd_needs_present(void) {
    if (s_overlays.rewind_needs_present && s_overlays.rewind_needs_present()) return 1;
    if (s_overlays.savestate_menu_needs_present && s_overlays.savestate_menu_needs_present()) return 1;
    retire_message_if_expired();
    if (s_osd.message_active) return 1;
    if (s_osd.status_shown || s_osd.diag_visible) return 1;
    retire_volume_if_expired();
    if (s_osd.volume_active) return 1;
    if (s_osd.rec) return 1;
    return s_osd.erase_pending ? 1 : 0;
}

extern "C" int host_osd_image(const uint32_t** pixels, int* width, int* height) {
    retire_message_if_expired();
    if (!s_osd.message_active && !s_osd.status_shown && !s_osd.diag_visible) return give(nullptr, 0, 0, pixels, width, height);
    if (!s_osd.text_message_valid || !s_osd.text_status_valid || !s_osd.text_diag_valid) {
        render_text();
        s_osd.text_message_valid = s_osd.text_status_valid = s_osd.text_diag_valid = true;
    }
    return give(s_text, s_text_w, s_text_h, pixels, width, height);
}

extern "C" int host_osd_volume_image(const uint32_t** pixels, int* width, int* height) {
    retire_volume_if_expired();
    if (!s_osd.volume_active) return give(nullptr, 0, 0, pixels, width, height);
    if (!s_osd.volume_valid) {
        render_volume();
        s_osd.volume_valid = true;
    }
    return give(s_volume, HOST_OSD_VOLUME_W, HOST_OSD_VOLUME_H, pixels, width, height);
}

extern "C" int host_osd_rec_image(const uint32_t** pixels, int* width, int* height) {
    if (!s_osd.rec) return give(nullptr, 0, 0, pixels, width, height);
    if (!s_rec_drawn) render_rec();
    return give(s_rec, HOST_OSD_REC_W, HOST_OSD_REC_H, pixels, width, height);
}

extern "C" void host_osd_present_done(void) {
    if (!anything_visible()) s_osd.erase_pending = false;
}

extern "C" void host_osd_draw_sdl(SDL_Renderer* renderer) {
    if (!renderer) return;
    int w = 0, h = 0;
    output_size(renderer, w, h);
    int scale = h / 480;
    scale = scale < 1 ? 1 : (scale > 8 ? 8 : scale);
    const int margin = 8 * scale;
    const uint32_t* pixels = nullptr;
    int iw = 0, ih = 0;
    if (host_osd_image(&pixels, &iw, &ih)) blit(TEX_TEXT, renderer, pixels, iw, ih, margin, margin, iw * scale, ih * scale);
    if (host_osd_volume_image(&pixels, &iw, &ih)) {
        const int x = w - 32 * scale - margin, y = (h - 240 * scale) / 2;
        blit(TEX_VOLUME, renderer, pixels, iw, ih, x > 0 ? x : margin, y > 0 ? y : margin, iw * scale, ih * scale);
    }
    if (host_osd_rec_image(&pixels, &iw, &ih)) {
        const int x = w - 72 * scale - margin;
        blit(TEX_REC, renderer, pixels, iw, ih, x > 0 ? x : margin, margin, iw * scale, ih * scale);
    }
    host_osd_present_done();
    if (s_overlays.rewind_image && s_overlays.rewind_image(&pixels, &iw, &ih)) {
        output_size(renderer, w, h);
        const int drawn = int64_t(ih) * h >= 3840 ? int(int64_t(ih) * h / 480) : ih;
        const float slide = s_overlays.rewind_slide ? s_overlays.rewind_slide() : 1.0f;
        blit(TEX_REWIND, renderer, pixels, iw, ih, 0, h - int(slide * float(drawn) + 0.5f), w, drawn);
    }
    if (s_overlays.host_menu_image && s_overlays.host_menu_image(&pixels, &iw, &ih)) {
        blit(TEX_MENU, renderer, pixels, iw, ih, 0, 0, w, h);
    }
}

extern "C" const char* host_osd_message_text(void) { return s_osd.message_active ? s_osd.message : ""; }

extern "C" void host_osd_set_overlays(const HostOsdOverlays* overlays) {
    s_overlays = overlays ? *overlays : HostOsdOverlays{};
}

extern "C" void host_osd_set_tick_source(uint32_t (*tick)(void)) { s_tick = tick; }

extern "C" void host_osd_reset(void) {
    reset_state();
    s_text_w = s_text_h = 0;
    for (CachedTexture& c : s_textures) c = CachedTexture{};
}
