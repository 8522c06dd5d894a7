// The open BIOS booted from reset on the demo disc in each image format: its lines, the demo's
// lines, the kernel it leaves in RAM and the scene's VRAM CRC against the software rasteriser.
#include "openbios_machine.h"
#include "demo_scene_crc.h"

#include <cstdio>
#include <string>
#include <vector>

namespace openbios_test {
namespace openbios_boot_test {
namespace {

std::string hex8(uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

class OpenBiosDemoDisc : public OpenBiosMachine, public ::testing::WithParamInterface<const char*> {};

TEST_P(OpenBiosDemoDisc, BootsTheDemoWhichDrawsPrintsItsCrcAndReturns) {
    const std::string image = std::string(PSXZORV_DEMO_DIR) + "/" + GetParam();
    ASSERT_TRUE(fake_cdrom::insert(image)) << image;
    const uint32_t expected_crc = demo_scene_expected_crc();
    boot();
    ASSERT_TRUE(ended) << "the run did not end at the guest's top level";

    const std::vector<std::string> expected = {
        "openbios: psxzorv open BIOS",
        "openbios: starting SLUS_999.99 at 80010000",
        "demo: hello from the demo disc (sp=801fff00 gp=00000000)",
        "demo: texture 512 bytes",
        "demo: waited 120 vertical blanks",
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
}  // namespace openbios_boot_test
}  // namespace openbios_test
