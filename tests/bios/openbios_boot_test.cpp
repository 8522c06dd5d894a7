// The open BIOS booted from reset on the demo disc in each image format: its lines, the demo's
// lines, the kernel it leaves in RAM and the scene's VRAM CRC against the software rasteriser.
#include "openbios_machine.h"

#include <cstdio>
#include <string>
#include <vector>

#include "demo/scene.h"
#include "gpu/software/sw_backend.h"
#include "runtime/crc32.h"

namespace openbios_test {
namespace {

uint16_t color15(uint32_t c) { return uint16_t(((c >> 3) & 0x1F) | (((c >> 11) & 0x1F) << 5) | (((c >> 19) & 0x1F) << 10)); }

// The demo's scene drawn straight through the software rasteriser into a VRAM of its own; the
// CRC-32 of its 320 x 240 block as GPUREAD delivers it (row by row, little-endian pixels).
uint32_t expected_scene_crc() {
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

    std::vector<uint8_t> block;
    for (int y = 0; y < SCENE_H; ++y)
        for (int x = 0; x < SCENE_W; ++x) {
            const uint16_t p = vram[size_t(y) * 1024 + x];
            block.push_back(uint8_t(p));
            block.push_back(uint8_t(p >> 8));
        }
    sw_renderer_init(gpu_get_vram_ptr());
    return crc32_compute(block.data(), block.size());
}

std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

class OpenBiosDemoDisc : public OpenBiosMachine, public ::testing::WithParamInterface<const char*> {};

TEST_P(OpenBiosDemoDisc, BootsTheDemoWhichDrawsPrintsItsCrcAndReturns) {
    const std::string image = std::string(PSXZORV_DEMO_DIR) + "/" + GetParam();
    ASSERT_TRUE(fake_cdrom::insert(image)) << image;
    const uint32_t expected_crc = expected_scene_crc();
    boot();
    ASSERT_TRUE(ended) << "the run did not end at the guest's top level";

    const std::vector<std::string> expected = {
        "openbios: psxzorv open BIOS",
        "openbios: starting DEMO.EXE at 80010000",
        "demo: hello from the demo disc (sp=801fff00 gp=00000000)",
        "demo: texture 512 bytes",
        "demo: waited 3 vertical blanks",
        "demo: vram crc=" + hex8(expected_crc),
        "openbios: program returned 00000000",
    };
    EXPECT_EQ(tty_lines(), expected);
    // The picture itself: the sprite shows the texture read from the disc, the panel its colour.
    EXPECT_EQ(gpu_vram_peek(SCENE_SPRITE_X + 3, SCENE_SPRITE_Y + 5), TEXEL(3u, 5u));
    EXPECT_EQ(gpu_vram_peek(SCENE_PANEL_X + 1, SCENE_PANEL_Y + 1), color15(SCENE_PANEL));
    EXPECT_NE(gpu_vram_peek(160, 120), color15(SCENE_BACKGROUND)) << "inside the shaded triangle";
    EXPECT_GE(g_vblank_deliver_count, uint64_t(SCENE_VBLANKS)) << "vertical blanks reached the BIOS's handler";
    EXPECT_EQ(i_mask, 0u);
    EXPECT_EQ(cpu.cop0[PSX_COP0_SR] & 1u, 0u) << "interrupts off at the end";

    const std::string& sent = fake_cdrom::commands();
    EXPECT_EQ(sent.substr(0, 2), std::string("\x0A\x0E")) << "Init, then Setmode";
    for (char command : {'\x02', '\x06', '\x09'}) EXPECT_NE(sent.find(command), std::string::npos) << int(command);
}

INSTANTIATE_TEST_SUITE_P(Formats, OpenBiosDemoDisc, ::testing::Values("demo.iso", "demo.cue", "demo.chd"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

// lui k0/t0, addiu, jr, nop: the shape the exception delivery decodes.
void expect_jump_stub(uint32_t at, uint32_t reg, uint32_t* target) {
    const uint32_t lui = word_at(at), addiu = word_at(at + 4);
    EXPECT_EQ(lui & 0xFFFF0000u, 0x3C000000u | (reg << 16)) << std::hex << at;
    EXPECT_EQ(addiu & 0xFFFF0000u, 0x24000000u | (reg << 21) | (reg << 16)) << std::hex << at;
    EXPECT_EQ(word_at(at + 8), (reg << 21) | 0x08u) << std::hex << at;
    *target = (lui << 16) + uint32_t(int32_t(int16_t(addiu & 0xFFFF)));
}

using OpenBiosKernel = OpenBiosMachine;

TEST_F(OpenBiosKernel, LeavesVectorCallStubsAndKernelTablesInRam) {
    ASSERT_TRUE(fake_cdrom::insert(std::string(PSXZORV_DEMO_DIR) + "/demo.iso"));
    boot();
    ASSERT_TRUE(ended);

    uint32_t handler = 0, a0 = 0, b0 = 0, c0 = 0;
    expect_jump_stub(0x80000080u, 26, &handler);
    expect_jump_stub(0x800000A0u, 8, &a0);
    expect_jump_stub(0x800000B0u, 8, &b0);
    expect_jump_stub(0x800000C0u, 8, &c0);
    EXPECT_EQ(handler >> 19, 0xBFC00000u >> 19) << "the handler is BIOS code";
    EXPECT_TRUE(a0 != b0 && b0 != c0 && a0 != c0);

    // Thread control: the PCB's first word is TCB 0, in use; SYSTEM.CNF asked for 4 TCBs and 10 events.
    const uint32_t pcb = word_at(0x80000108u), tcbs = word_at(0x80000110u);
    ASSERT_NE(pcb, 0u);
    EXPECT_EQ(word_at(pcb), tcbs);
    EXPECT_EQ(word_at(tcbs), 0x4000u);
    EXPECT_EQ(word_at(tcbs + 192), 0x1000u);
    EXPECT_EQ(word_at(0x80000114u), 4u * 192u);
    EXPECT_NE(word_at(0x80000120u), 0u);
    EXPECT_EQ(word_at(0x80000124u), 0x10u * 28u) << "EVENT = 10 is hexadecimal";
    EXPECT_NE(word_at(0x80000100u), 0u);
}

}  // namespace
}  // namespace openbios_test
