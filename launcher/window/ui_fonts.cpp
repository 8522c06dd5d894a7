// Launcher fonts: files checked before the GUI library sees them (it stops the program on a font
// it cannot read), the main font, the merged Japanese and symbol fonts, and the default font.
#include "launcher/window/ui_fonts.h"

#include <imgui.h>

#include <cstdio>
#include <string>

#include "launcher/window/ui_assets.h"
#include "launcher/window/ui_font_check.h"
#include "launcher/window/ui_font_punctuation.h"

namespace {

constexpr long kMaxFontBytes = 64L * 1024 * 1024;

// Main font: Latin-1 and the general punctuation dashes and quotes.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0, 0x25FF,
                                 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
// The emoji font ("assets/fonts/OpenMoji-black-glyf.ttf") covers only code points above U+FFFF,
// which the packaged GUI library (16-bit ImWchar) cannot hold in a glyph range, so it is not merged.

// The font file in a buffer the atlas takes over, or null.
void* read_font(const std::string& path, int* size) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return nullptr;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    void* data = nullptr;
    if (length > 0 && length <= kMaxFontBytes && std::fseek(f, 0, SEEK_SET) == 0) {
        data = ImGui::MemAlloc(static_cast<size_t>(length));
        if (data != nullptr && std::fread(data, 1, static_cast<size_t>(length), f) != static_cast<size_t>(length)) {
            ImGui::MemFree(data);
            data = nullptr;
        }
    }
    std::fclose(f);
    if (data != nullptr && !launcher_font_usable(static_cast<const unsigned char*>(data), static_cast<size_t>(length))) {
        ImGui::MemFree(data);
        data = nullptr;
    }
    *size = data != nullptr ? static_cast<int>(length) : 0;
    return data;
}

ImFont* add_font(ImFontAtlas* atlas, const char* base, const char* relative, float px, const ImFontConfig& config,
                 const ImWchar* ranges) {
    int size = 0;
    const std::string path = trusted_asset_in(base, relative);
    if (path.empty()) return nullptr;
    void* data = read_font(path, &size);
    if (data == nullptr) return nullptr;
    return atlas->AddFontFromMemoryTTF(data, size, px, &config, ranges);
}

}  // namespace

ImFont* launcher_fonts_build(const char* base, float size_px, float scale) {
    const float s = scale > 0.0f ? scale : 1.0f;
    const float px = size_px * s;
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    atlas->Clear();
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 2;
    ImFont* main_font = add_font(atlas, base, "assets/fonts/LatoLatin-Regular.ttf", px, config, kRanges);
    if (main_font == nullptr) {
        ImFontConfig fallback;
        fallback.SizePixels = px;
        // The built-in font has Latin-1 only: the dashes, the ellipsis and the arrows of our texts
        // are drawn into it.
        font_punctuation_reserve(atlas, atlas->AddFontDefault(&fallback), px);
    }
    ImFontConfig merge = config;
    merge.MergeMode = true;
    add_font(atlas, base, "assets/fonts/NotoSansJP-Subset.ttf", px, merge, atlas->GetGlyphRangesJapanese());
    merge.PixelSnapH = true;
    add_font(atlas, base, "assets/fonts/NotoSansSymbols2-Regular.ttf", px, merge, kSymbolRanges);
    io.FontGlobalScale = 1.0f / s;
    atlas->Build();
    font_punctuation_paint(atlas);
    return main_font;
}
