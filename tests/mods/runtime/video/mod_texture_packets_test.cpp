// Texture packet memory: packet regions, the bank number of a packet, its precision block, and a
// banked triangle reaching GP0 processing through the hooks start-up installs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "devices/cdrom/cdrom.h"
#include "devices/sio/sio_diag.h"
#include "frontend/game_run/start_hooks.h"
#include "gpu/backend.h"
#include "gpu/gp0/gp0_intake.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/gpu_registers.h"
#include "gpu/software/sw_backend.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/video/mod_texture_banks.h"
#include "mods/runtime/video/mod_texture_packets.h"
#include "mods/runtime/runtime_mods.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"
#include "runtime/memory/mod_memory.h"
#include "tests/runtime/memory/memory_fixture.h"

namespace mod_texture_packets_test {

namespace {

constexpr uint32_t kPrecisionTag = 0x48545031;

uint32_t vtx(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

// A shaded textured triangle (command 0x34) carrying `bank` in its colour words' top bytes.
std::vector<uint32_t> packet(uint32_t bank, uint32_t command = 0x34) {
    return {command << 24 | 0x808080, vtx(0, 0),  0x00000000, (bank & 0xFF) << 24 | 0x808080, vtx(8, 0),
            0x00000000,               (bank >> 8) << 24 | 0x808080, vtx(0, 8), 0x00000000};
}

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

void put_words(uint32_t address, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) psx_write_word(address + 4 * uint32_t(i), words[i]);
}

struct Precision {
    uint32_t tag = kPrecisionTag;
    float weights[3] = {0.5f, 0.25f, 1.0f};
    float positions[6] = {1.5f, -2.25f, 100.0f, 8.0f, -2048.0f, 2048.0f};
};

void put_precision(uint32_t packet_address, const Precision& p) {
    std::vector<uint32_t> block = {p.tag};
    for (float w : p.weights) block.push_back(bits(w));
    for (float x : p.positions) block.push_back(bits(x));
    put_words(packet_address + 36, block);
}

struct TexturePackets : ::testing::Test {
    void SetUp() override {
        memtest::boot();
        psx_mod_memory_reset_session();
        ASSERT_EQ(mod_texture_banks_reset_session(), 1);
    }
    void TearDown() override {
        PSXZorvV4::runtime_mods().netplay_view = false;
        g_mod_host_output_depth = 0;
        mod_texture_banks_reset_session();
        psx_mod_memory_reset_session();
    }
};

TEST_F(TexturePackets, PacketsReportTheirBankOnlyInsideARegion) {
    const uint32_t base = psx_mod_alloc_texture_packet_memory(40, 4);
    ASSERT_NE(base, 0u);
    EXPECT_EQ(base & 0xFFF00000u, 0x80800000u) << "from the GPU DMA window";
    const std::vector<uint32_t> words = packet(0x3412);
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t count;
        uint32_t bank;
    } cases[] = {
        {"last 36 bytes of the region", base + 4, 9, 0x3412},
        {"one byte further", base + 5, 9, 0},
        {"region start", base, 9, 0x3412},
        {"before the region", base - 4, 9, 0},
        {"physical address", base & 0x1FFFFFFFu, 9, 0x3412},
        {"uncached mirror", (base & 0x1FFFFFFFu) | 0xA0000000u, 9, 0x3412},
        {"KSEG2 has no physical address", (base & 0x1FFFFFFFu) | 0xC0000000u, 9, 0},
        {"eight words", base, 8, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(mod_texture_packet_bank(c.address, words.data(), c.count), c.bank) << c.name;
    EXPECT_EQ(mod_texture_packet_bank(base, nullptr, 9), 0u) << "no words";
}

TEST_F(TexturePackets, OnlyShadedTexturedTrianglesCarryABank) {
    const uint32_t base = psx_mod_alloc_texture_packet_memory(64, 4);
    ASSERT_NE(base, 0u);
    for (uint32_t command = 0x20; command <= 0x3F; ++command) {
        const std::vector<uint32_t> words = packet(0x0102, command);
        const uint32_t expected = command >= 0x34 && command <= 0x37 ? 0x0102u : 0u;
        EXPECT_EQ(mod_texture_packet_bank(base, words.data(), 9), expected) << std::hex << command;
    }
    EXPECT_EQ(mod_texture_packet_bank(base, packet(0).data(), 9), 0u) << "bank 0 is no bank";
}

TEST_F(TexturePackets, PacketMemoryHoldsSixteenRegions) {
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(39, 4), 0u) << "shorter than a packet and its tail";
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(40, 3), 0u) << "alignment not a power of two";
    for (int i = 0; i < 16; ++i) ASSERT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << i;
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << "the 17th region";
    EXPECT_NE(psx_mod_gpu_dma_memory_alloc(40, 4), 0u) << "while the window still has room";
    ASSERT_EQ(mod_texture_banks_reset_session(), 1);
    EXPECT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u) << "a session reset clears the regions";
}

TEST_F(TexturePackets, AFullWindowRecordsNoRegion) {
    ASSERT_NE(psx_mod_gpu_dma_memory_alloc(PSX_MOD_GPU_DMA_MEMORY_BYTES - 64, 1), 0u);
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(128, 4), 0u);
    const uint32_t base = psx_mod_alloc_texture_packet_memory(40, 4);
    ASSERT_NE(base, 0u);
    EXPECT_EQ(mod_texture_packet_bank(base, packet(9).data(), 9), 9u);
    EXPECT_EQ(mod_texture_packet_bank(base + 40, packet(9).data(), 9), 0u) << "the refused block left no region";
}

TEST_F(TexturePackets, PacketMemoryIsRefusedInTheHostOutputScope) {
    PSXZorvV4::runtime_mods().netplay_view = true;
    ++g_mod_host_output_depth;
    EXPECT_EQ(psx_mod_alloc_texture_packet_memory(40, 4), 0u);
    --g_mod_host_output_depth;
    EXPECT_NE(psx_mod_alloc_texture_packet_memory(40, 4), 0u);
}

TEST_F(TexturePackets, PrecisionBlocksAreCheckedValueByValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        void (*change)(Precision&, float, float);
        int result;
    } cases[] = {
        {"valid, exact bounds", [](Precision&, float, float) {}, 1},
        {"another tag", [](Precision& p, float, float) { p.tag ^= 1; }, 0},
        {"weight 0", [](Precision& p, float, float) { p.weights[1] = 0.0f; }, 0},
        {"negative weight", [](Precision& p, float, float) { p.weights[0] = -0.5f; }, 0},
        {"weight above 1", [](Precision& p, float, float) { p.weights[2] = 1.0001f; }, 0},
        {"NaN weight", [](Precision& p, float n, float) { p.weights[2] = n; }, 0},
        {"position 2,048.5", [](Precision& p, float, float) { p.positions[3] = 2048.5f; }, 0},
        {"position -2,048.5", [](Precision& p, float, float) { p.positions[0] = -2048.5f; }, 0},
        {"infinite position", [](Precision& p, float, float i) { p.positions[5] = i; }, 0},
        {"NaN position", [](Precision& p, float n, float) { p.positions[1] = n; }, 0},
    };
    const uint32_t base = psx_mod_alloc_texture_packet_memory(80, 4);
    ASSERT_NE(base, 0u);
    for (const Case& c : cases) {
        Precision p;
        c.change(p, nan, inf);
        put_precision(base, p);
        float weights[3] = {}, positions[6] = {};
        ASSERT_EQ(mod_texture_packet_precision(base, weights, positions), c.result) << c.name;
        if (c.result == 0) continue;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(weights[i], p.weights[i]) << c.name;
        for (int i = 0; i < 6; ++i) EXPECT_EQ(positions[i], p.positions[i]) << c.name;
    }
}

TEST_F(TexturePackets, APrecisionBlockMustFitItsRegion) {
    const uint32_t small = psx_mod_alloc_texture_packet_memory(76, 4);
    const uint32_t large = psx_mod_alloc_texture_packet_memory(84, 4);
    ASSERT_NE(small, 0u);
    ASSERT_NE(large, 0u);
    put_precision(small, Precision{});
    put_precision(large, Precision{});
    float weights[3], positions[6];
    EXPECT_EQ(mod_texture_packet_precision(small, weights, positions), 0) << "a region below 80 bytes";
    EXPECT_EQ(mod_texture_packet_precision(large, weights, positions), 1);
    put_precision(large + 8, Precision{});
    EXPECT_EQ(mod_texture_packet_precision(large + 8, weights, positions), 1) << "length - 76 bytes in";
    EXPECT_EQ(mod_texture_packet_precision(large + 12, weights, positions), 0) << "one word further";
    EXPECT_EQ(mod_texture_packet_precision(0x80100000u, weights, positions), 0) << "no region";
}

// What the renderer was asked to draw.
int g_shaded_textured = 0;
void count_shaded_textured(int, int, int, int, uint32_t, int, int, int, int, uint32_t, int, int, int, int, uint32_t,
                           uint16_t, uint16_t, uint16_t, int) {
    ++g_shaded_textured;
}

struct BankedGp0 : TexturePackets {
    GpuBackend table = SW_BACKEND;

    void SetUp() override {
        TexturePackets::SetUp();
        table.draw_shaded_textured_triangle = count_shaded_textured;
        gr_install_table(&table, GR_BACKEND_SOFTWARE);
        gpu_reset_state(1);
        register_device_host_hooks();
        g_shaded_textured = 0;
        gpu_set_gp0_source(0x1F801810u);
        for (uint32_t w : {0xE3000000u, 0xE4000000u | (239u << 10) | 319u}) gpu_write_gp0(w);
    }
    void TearDown() override {
        gpu_set_host_hooks(nullptr);
        cdrom_set_host_hooks(nullptr);
        sio_set_card_diag_hooks(nullptr);
        dirty_ram_text_set_source_mismatch_fn(nullptr);
        gr_install_table(nullptr, 0);
        TexturePackets::TearDown();
    }

    // Feeds the packet as a DMA list would: each word with its own guest address.
    void send(uint32_t address, const std::vector<uint32_t>& words) {
        for (size_t i = 0; i < words.size(); ++i) {
            gpu_set_gp0_source(address + 4 * uint32_t(i));
            gpu_write_gp0(words[i]);
        }
    }
};

TEST_F(BankedGp0, ATriangleNamingABankLeavesTheSoftwareRenderer) {
    const uint32_t base = psx_mod_alloc_texture_packet_memory(40, 4);
    ASSERT_NE(base, 0u);
    struct Case {
        const char* name;
        uint32_t address;
        uint32_t bank;
        int drawn;
    } cases[] = {
        {"bank in a packet region", base, 0x0201, 0},
        {"bank 0 in a packet region", base, 0, 1},
        {"bank outside any region", 0x80100000u, 0x0201, 1},
        {"through the GP0 port", 0x1F801810u, 0x0201, 1},
    };
    for (const Case& c : cases) {
        g_shaded_textured = 0;
        send(c.address, packet(c.bank));
        EXPECT_EQ(g_shaded_textured, c.drawn) << c.name;
    }
}

}  // namespace

}  // namespace mod_texture_packets_test
