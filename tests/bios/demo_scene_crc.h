// The demo disc's scene drawn straight through the software rasteriser: the VRAM CRC the demo
// must print, computed without the guest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/scene.h"
#include "gpu/software/sw_backend.h"
#include "gpu/vram.h"
#include "runtime/crc32.h"

namespace openbios_test {

inline uint16_t color15(uint32_t c) { return uint16_t(((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10)); }

// The demo's scene drawn straight through the software rasteriser into a VRAM of its own.
inline std::vector<uint16_t> demo_scene_expected_vram() {
    std::vector<uint16_t> vram(1024 * 512, 0);
    sw_renderer_init(vram.data());
    sw_set_draw_area(0, 0, SCENE_W - 1, SCENE_H - 1);
    sw_set_draw_offset(0, 0);
    sw_set_semi_transparency(0, 0);
    sw_set_mask_bits(0, 0);

    sw_fill_rect(0, 0, SCENE_W, SCENE_H, color15(SCENE_BACKGROUND));
    sw_fill_rect(SCENE_PANEL_X, SCENE_PANEL_Y, SCENE_PANEL_W, SCENE_PANEL_H, color15(SCENE_PANEL));

    const struct { int x, y; uint32_t color; } shaded[3] = SCENE_SHADED;
    sw_draw_gouraud_triangle(shaded[0].x, shaded[0].y, shaded[0].color & 0xFFFFFF, shaded[1].x, shaded[1].y,
                             shaded[1].color & 0xFFFFFF, shaded[2].x, shaded[2].y, shaded[2].color & 0xFFFFFF);

    std::vector<uint16_t> texture;
    for (uint32_t y = 0; y < TEXTURE_H; ++y)
        for (uint32_t x = 0; x < TEXTURE_W; ++x) texture.push_back(TEXEL(x, y));
    sw_vram_transfer_in(TEXTURE_X, TEXTURE_Y, TEXTURE_W, TEXTURE_H, texture.data());

    sw_set_color_modulation(128, 128, 128, 1);
    const struct { int x, y, u, v; } textured[3] = SCENE_TEXTURED;
    sw_draw_textured_triangle(textured[0].x, textured[0].y, textured[0].u, textured[0].v, textured[1].x, textured[1].y,
                              textured[1].u, textured[1].v, textured[2].x, textured[2].y, textured[2].u, textured[2].v, 0,
                              0, TEXTURE_PAGE);
    sw_draw_textured_rect(SCENE_SPRITE_X, SCENE_SPRITE_Y, TEXTURE_W, TEXTURE_H, 0, 0, 0, 0, TEXTURE_PAGE);

    sw_renderer_init(gpu_get_vram_ptr());
    return vram;
}

// The CRC-32 of the scene's 320 x 240 block as GPUREAD delivers it (row by row, little-endian pixels).
inline uint32_t demo_scene_expected_crc() {
    const std::vector<uint16_t> vram = demo_scene_expected_vram();
    std::vector<uint8_t> block;
    for (int y = 0; y < SCENE_H; ++y)
        for (int x = 0; x < SCENE_W; ++x) {
            const uint16_t p = vram[size_t(y) * 1024 + x];
            block.push_back(uint8_t(p));
            block.push_back(uint8_t(p >> 8));
        }
    return crc32_compute(block.data(), block.size());
}

// The demo's tty lines from its greeting to the open BIOS's word that it returned, in a run that
// draws the scene.
inline std::string demo_run_tty() {
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", demo_scene_expected_crc());
    return "tty: demo: hello from the demo disc (sp=801fff00 gp=00000000)\n"
           "tty: demo: texture 512 bytes\n"
           "tty: demo: waited 120 vertical blanks\n"
           "tty: demo: vram crc=" +
           std::string(crc) +
           "\n"
           "tty: openbios: program returned 00000000\n";
}

}  // namespace openbios_test
