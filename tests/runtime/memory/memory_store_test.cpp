// Memory bus stores: cache isolation, the low-RAM shadow, the SCPH-1001 suppressions and the
// fixed order of the RAM store side effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory_fixture.h"
#include "runtime/bios/bios_registry.h"
#include "runtime/clock/clock.h"
#include "runtime/coherence/overlay_loader.h"
#include "runtime/dma/dma_context.h"
#include "runtime/interpreter/interp.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/dirty_ram_dispatch.h"
#include "runtime/memory/icache.h"
#include "runtime/memory/mod_memory.h"
#include "runtime/trace/fntrace.h"
#include "runtime/trace/lockstep.h"
#include "runtime/trace/parity_trace.h"

namespace memory_store_test {

using memtest::boot;
using memtest::rom_word;

namespace {

uint32_t g_sr = 0;

void isolate_cache() {
    g_sr = 0x10000;
    memory_set_sr_ptr(&g_sr);
}

const int kReferenceOn = 1;

}  // namespace

TEST(MemoryIsolation, GuestStoreStaysOutOfRamWhileHostStoreReachesIt) {
    boot();
    isolate_cache();
    psx_write_word(0x80000100, 0x11111111);
    EXPECT_EQ(psx_read_word(0x80000100), 0u);
    psx_host_write_word(0x80000100, 0x22222222);
    EXPECT_EQ(psx_read_word(0x80000100), 0x22222222u);
    EXPECT_EQ(g_host_store_depth, 0);
    g_dma_exec_depth = 1;
    psx_write_word(0x80000104, 0x33333333);
    g_dma_exec_depth = 0;
    EXPECT_EQ(psx_read_word(0x80000104), 0x33333333u) << "DMA stores are never isolated";
}

TEST(MemoryIsolation, CacheControlStoreGoesToTheIsolatedCache) {
    boot();
    memory_set_cache_control(0x804);
    isolate_cache();
    psx_write_word(0xFFFE0130, 0x1E988);
    EXPECT_EQ(memory_get_cache_control(), 0x804u);
}

TEST(MemoryIsolation, ScratchpadModeMirrorsTheStoredBytes) {
    boot();
    memory_set_cache_control(0x80);
    isolate_cache();
    psx_write_word(0x800003FE, 0xA1B2C3D4);  // wraps at the end of the 1 KiB
    const uint8_t* pad = memory_get_scratchpad_ptr();
    EXPECT_EQ(pad[0x3FE], 0xD4);
    EXPECT_EQ(pad[0x3FF], 0xC3);
    EXPECT_EQ(pad[0x000], 0xB2);
    EXPECT_EQ(pad[0x001], 0xA1);
    psx_write_byte(0x80000010, 0x77);
    EXPECT_EQ(pad[0x010], 0x77);

    memory_set_cache_control(0x81);
    psx_write_half(0x80000020, 0x5555);
    EXPECT_EQ(pad[0x020], 0) << "bit 0 set: the scratchpad is not selected";
    EXPECT_EQ(psx_read_word(0x80000020), 0u);
}

TEST(MemoryIsolation, TagTestStoreReachesTheInstructionCache) {
    boot();
    psx_icache_reset();
    memory_set_cache_control(0x804);
    isolate_cache();
    psx_write_word(0x80001230, 0x0F);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(g_psx_icache_tv[((0x1230 >> 2) & 0x3FF) + i], 0x80001230u + 4 * i);
    psx_write_word(0x80001230, 0);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(g_psx_icache_tv[((0x1230 >> 2) & 0x3FF) + i] & 2, 2u);
}

TEST(MemoryIsolation, IsolatedStoreMakesALockstepRecordingUnreplayable) {
    boot();
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    isolate_cache();
    psx_write_word(0x80000100, 1);
    EXPECT_EQ(ls_shadow_record_end(nullptr, nullptr), 0);
}

TEST(MemoryLowRam, ShadowFollowsStoresIntoTheFirstSixteenBytes) {
    boot();
    memory_set_low_ram_view_old(1);
    psx_write_word(0x8000000C, 0x44332211);
    psx_write_half(0x80000010, 0xFFFF);
    psx_write_byte(0x80000003, 0x99);
    const uint8_t* view = memory_low_ram_view();
    EXPECT_NE(view, memory_get_ram_ptr());
    const uint8_t expected[16] = {0, 0, 0, 0x99, 0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(std::memcmp(view, expected, 16), 0);
    memory_set_low_ram_view_old(0);
    EXPECT_EQ(memory_low_ram_view(), memory_get_ram_ptr());
}

TEST(MemoryLowRam, GameEntryZeroesTheShadowButKeepsRam) {
    boot();
    uint8_t at_entry[16];
    EXPECT_EQ(memory_low_ram_at_entry(at_entry), 0);
    psx_write_word(0x80000000, 0x0C0FFEE0);
    psx_write_word(0x80000004, 0x12345678);
    memory_note_game_entry();
    ASSERT_EQ(memory_low_ram_at_entry(at_entry), 1);
    EXPECT_EQ(at_entry[0], 0xE0);
    EXPECT_EQ(at_entry[7], 0x12);
    memory_set_low_ram_view_old(1);
    const uint8_t zeros[16] = {};
    EXPECT_EQ(std::memcmp(memory_low_ram_view(), zeros, 16), 0);
    EXPECT_EQ(psx_read_word(0x80000004), 0x12345678u);
    psx_write_byte(0x80000005, 0xAB);
    EXPECT_EQ(memory_low_ram_view()[5], 0xAB);
    EXPECT_EQ(memory_low_ram_view()[4], 0) << "bytes not written again stay zero";
}

TEST(MemoryLowRam, GameEntryKeepsTheShadowInReferenceMode) {
    boot();
    psx_write_word(0x80000000, 0x01010101);
    memory_set_reference_mode_flag(&kReferenceOn);
    memory_note_game_entry();
    memory_set_low_ram_view_old(1);
    EXPECT_EQ(memory_low_ram_view()[0], 0x01);
}

TEST(MemoryLowRam, ClearLowBootScratchZeroesRamAndShadow) {
    boot();
    psx_write_word(0x80000008, 0xFFFFFFFF);
    psx_write_word(0x80000010, 0xFFFFFFFF);
    memory_clear_low_boot_scratch();
    EXPECT_EQ(psx_read_word(0x80000008), 0u);
    EXPECT_EQ(psx_read_word(0x80000010), 0xFFFFFFFFu) << "byte 16 is not boot scratch";
    memory_set_low_ram_view_old(1);
    EXPECT_EQ(memory_low_ram_view()[8], 0);
}

// The SCPH-1001 suppressions: the image's CRC, the game-started latch and RAM holding the
// relocated kernel or shell code (the ROM word at the site's ROM address).
class Scph1001 : public ::testing::Test {
protected:
    void SetUp() override {
        boot();
        psx_bios_image.crc32 = 0x37157331;
        fntrace_restore_game_started(1);
        relocate(0x00000F00, 0x10A00);
        relocate(0x80056EB4, 0x3EEB4);
        relocate(0x800585E4, 0x405E4);
        relocate(0x80058788, 0x40788);
        relocate(0x80059C50, 0x41C50);
        psx_write_word(0x80000000, 0xAAAAAAAA);
        psx_write_word(0x80000008, 0xBBBBBBBB);
    }
    static void relocate(uint32_t ram_pc, uint32_t rom_offset) { psx_write_word(ram_pc, rom_word(rom_offset)); }
    // Stores `value` at `address` as if made by the instruction at `pc`; true when RAM changed.
    static bool store_lands(uint32_t pc, uint32_t address, uint32_t value = 0) {
        const uint32_t before = psx_read_word(address);
        g_debug_last_store_pc = pc;
        psx_write_word(address, value);
        g_debug_last_store_pc = 0;
        const uint32_t after = psx_read_word(address);
        psx_write_word(address, before);
        return after != before;
    }
};

TEST_F(Scph1001, KernelSiteStoresIntoTheFirstSixteenBytesAreDropped) {
    EXPECT_FALSE(store_lands(0x00000F00, 0x80000000));
    EXPECT_FALSE(store_lands(0x00000F00, 0x80000008));
    EXPECT_TRUE(store_lands(0x00000F00, 0x80000010, 1)) << "byte 16 is outside the guarded bytes";
    memory_set_low_ram_view_old(1);
    EXPECT_EQ(memory_low_ram_view()[8], 0xBB) << "a dropped store leaves the shadow alone too";
}

TEST_F(Scph1001, RomSitesAndShellSitesMayNotClearWordZero) {
    for (uint32_t pc : {0xBFC04E90u, 0xBFC04EF0u, 0xBFC05164u, 0xBFC0D634u, 0x80056EB4u, 0x800585E4u, 0x80058788u,
                        0x80059C50u}) {
        EXPECT_FALSE(store_lands(pc, 0x80000000)) << std::hex << pc;
        EXPECT_TRUE(store_lands(pc, 0x80000008)) << std::hex << pc << ": only word 0 is guarded";
    }
    EXPECT_TRUE(store_lands(0xBFC04E94, 0x80000000));
    EXPECT_TRUE(store_lands(0, 0x80000000)) << "no title-specific site is configured";
}

TEST_F(Scph1001, SuppressionNeedsEveryCondition) {
    psx_write_half(0x80000000, 0);
    EXPECT_EQ(psx_read_word(0x80000000), 0xAAAA0000u) << "half-word stores are never suppressed";
    psx_write_word(0x80000000, 0xAAAAAAAA);

    psx_write_word(0x80000F00, rom_word(0x10A00) ^ 1);  // RAM no longer holds the kernel routine
    EXPECT_TRUE(store_lands(0x00000F00, 0x80000000));
    relocate(0x00000F00, 0x10A00);
    EXPECT_FALSE(store_lands(0x00000F00, 0x80000000));

    psx_bios_image.crc32 = 0x12345678;
    EXPECT_TRUE(store_lands(0x00000F00, 0x80000000)) << "another BIOS image";
    EXPECT_TRUE(store_lands(0xBFC04E90, 0x80000008, 1)) << "ROM sites guard word 0 only";
    EXPECT_FALSE(store_lands(0xBFC04E90, 0x80000000)) << "ROM-address sites need no image check";
    psx_bios_image.crc32 = 0x37157331;

    fntrace_restore_game_started(0);
    EXPECT_TRUE(store_lands(0xBFC04E90, 0x80000000)) << "before the game started";
    fntrace_restore_game_started(1);

    memory_set_reference_mode_flag(&kReferenceOn);
    EXPECT_TRUE(store_lands(0xBFC04E90, 0x80000000)) << "in reference mode";
}

TEST(MemoryCardEventBlock, KernelCannotReArmADeliveredCardEvent) {
    setenv("PSX_DRELL_CARD_EVCB_PROTECT", "1", 1);
    boot();
    psx_bios_image.crc32 = 0x37157331;
    fntrace_restore_game_started(1);
    psx_write_word(0x80001CE4, rom_word(0x117E4));
    const uint32_t block = 0x80009000;
    psx_write_word(block - 4, 0xF0000011);
    psx_write_word(block, 0x4000);
    psx_write_word(block + 4, 0x100);
    psx_write_word(block + 8, 0x2000);

    g_debug_last_store_pc = 0x1CE4;
    psx_write_word(block, 0x2000);
    EXPECT_EQ(psx_read_word(block), 0x4000u);
    psx_write_word(block, 0x2001);
    EXPECT_EQ(psx_read_word(block), 0x2001u) << "only the value 0x2000 is guarded";
    psx_write_word(block, 0x4000);
    psx_write_word(block + 4, 0x1);
    psx_write_word(block, 0x2000);
    EXPECT_EQ(psx_read_word(block), 0x2000u) << "an unknown event mode is not protected";
}

TEST(MemoryCardEventBlock, ProtectionIsOffWithoutTheSwitch) {
    unsetenv("PSX_DRELL_CARD_EVCB_PROTECT");
    boot();
    psx_bios_image.crc32 = 0x37157331;
    fntrace_restore_game_started(1);
    psx_write_word(0x80001CE4, rom_word(0x117E4));
    psx_write_word(0x80008FFC, 0xF0000011);
    psx_write_word(0x80009000, 0x4000);
    psx_write_word(0x80009004, 0x100);
    psx_write_word(0x80009008, 0x2000);
    g_debug_last_store_pc = 0x1CE4;
    psx_write_word(0x80009000, 0x2000);
    EXPECT_EQ(psx_read_word(0x80009000), 0x2000u);
}

// Recorders that observe the machine at the moment each side effect runs.
namespace {

struct Event {
    std::string what;
    uint32_t address;
    uint32_t ram_word;    // RAM word at the store's address when the hook ran
    uint32_t dirty_word;  // dirty-page bitmap word 0 at that moment
    uint32_t page_gen;    // overlay page generation of the store's page at that moment
};
std::vector<Event> g_events;

void snapshot(const char* what, uint32_t address) {
    uint32_t word = 0;
    psx_peek_word(0x80000000 | (address & 0x7FFFFC), &word);
    g_events.push_back({what, address, word, dirty_ram_get_bitmap_word(0), overlay_watch_pagegen_sum(address, 1)});
}
void card_check(uint32_t address, uint32_t, uint32_t) { snapshot("card", address); }
void pgxp_invalidate(uint32_t address) { snapshot("pgxp", address); }
void overlay_flush(uint32_t) { snapshot("flush", 0); }

void install_recorders() {
    g_events.clear();
    memory_set_card_write_check_hook(card_check);
    memory_set_pgxp_invalidate_hook(pgxp_invalidate);
}

}  // namespace

TEST(MemoryStoreOrder, HostStoreRunsEverySideEffectBeforeRamChanges) {
    boot();
    overlay_watch_set_range(0x2000, 0x1000);
    install_recorders();
    const uint32_t gen = g_dirty_ram_code_gen;
    psx_host_write_word(0x80002010, 0xFEEDFACE);

    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].what, "card");
    EXPECT_EQ(g_events[0].address, 0x2010u);
    EXPECT_EQ(g_events[0].ram_word, 0u);
    EXPECT_EQ(g_events[0].dirty_word, 0u) << "the card check runs before the kernel-area step";
    EXPECT_EQ(g_events[0].page_gen, 0u);
    EXPECT_EQ(g_events[1].what, "pgxp");
    EXPECT_EQ(g_events[1].dirty_word, 1u << 2) << "the dirty page is set before the shadow is dropped";
    EXPECT_EQ(g_events[1].page_gen, 1u) << "the overlay watch runs before the shadow is dropped";
    EXPECT_EQ(g_events[1].ram_word, 0u) << "RAM is written last";
    EXPECT_EQ(psx_read_word(0x80002010), 0xFEEDFACEu);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
}

TEST(MemoryStoreOrder, OnlyDmaAndHostStoresDropPreciseGeometryShadows) {
    boot();
    install_recorders();
    psx_write_word(0x80020000, 1);
    psx_write_half(0x1F800000, 1);
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].what, "card") << "a CPU store keeps the shadows; the scratchpad has no card check";
    g_events.clear();
    g_dma_exec_depth = 1;
    psx_write_byte(0x80020001, 2);
    psx_write_word(0x1F800004, 0x12345678);
    g_dma_exec_depth = 0;
    ASSERT_EQ(g_events.size(), 3u);
    EXPECT_EQ(g_events[1].what, "pgxp");
    EXPECT_EQ(g_events[1].address, 0x20001u);
    EXPECT_EQ(g_events[2].what, "pgxp");
    EXPECT_EQ(g_events[2].address, 0x1F800004u);
    EXPECT_EQ(memory_get_scratchpad_ptr()[4], 0x78);
}

TEST(MemoryStoreOrder, OverlayFlushRunsBeforeTheStore) {
    boot();
    install_recorders();
    g_overlay_flush_pending_cycles = overlay_flush;
    psx_write_word(0x80000100, 5);
    g_overlay_flush_pending_cycles = nullptr;
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].what, "flush");
    EXPECT_EQ(g_events[1].what, "card");
    EXPECT_EQ(psx_read_word(0x80000100), 5u);
}

TEST(MemoryStoreEffects, KernelAreaStoresMarkTheirPageDirtyOnce) {
    boot();
    const uint32_t gen = g_dirty_ram_code_gen;
    psx_write_word(0x80003000, 1);
    psx_write_byte(0x80003FFF, 1);
    EXPECT_EQ(dirty_ram_get_bitmap_word(0), 1u << 3);
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);
    psx_write_word(0x80210000, 1);  // mirror of 0x10000: outside the kernel area
    psx_write_half(0xA020F000, 1);  // mirror of page 15
    EXPECT_EQ(dirty_ram_get_bitmap_word(0), (1u << 3) | (1u << 15));
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 2);
}

TEST(MemoryStoreEffects, TextImagePagesAreMarkedOnlyWhenTheirBytesChange) {
    boot();
    static const uint8_t image[0x3000] = {};
    dirty_ram_register_text_image(0x10000, image, sizeof image);
    psx_write_word(0x80010000, 0);
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 0u) << "same bytes as the image";
    psx_write_byte(0x80011005, 1);
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), 1u << 17);
    psx_write_half(0x80012FFE, 1);
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), (1u << 17) | (1u << 18));
    psx_write_word(0x80013000, 1);
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(0), (1u << 17) | (1u << 18)) << "past the image end";
}

TEST(MemoryStoreEffects, StoresReachTheNotesOfWatchedPagesOutsideTheKernelArea) {
    boot();
    dirty_ram_dispatch_mark_page_executed(0x40);
    g_dirty_ram_exec_pc_bitmap[0x40800 >> 7] = 1u | 2u;
    overlay_watch_set_range(0x41000, 1);
    psx_write_word(0x80040800, 1);
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x40800 >> 7], 2u) << "a store forgets the executed mark of its word";
    psx_write_byte(0x80040808, 1);
    EXPECT_EQ(g_dirty_ram_exec_pc_bitmap[0x40800 >> 7], 2u) << "and one beside clears nothing";
    EXPECT_EQ(psx_read_word(0x80040808), 1u);
    psx_write_byte(0x80241001, 1);  // mirror of 0x41001
    EXPECT_EQ(overlay_watch_pagegen_sum(0x41000, 1), 1u);
    psx_write_word(0x80042000, 1);
    EXPECT_EQ(overlay_watch_pagegen_sum(0x40000, 0x3000), 1u) << "other pages are not watched";
}

TEST(MemoryStoreEffects, StoreCountAndLastStoreTracking) {
    boot();
    g_psx_track_last_store = 1;
    psx_write_word(0x80000400, 0x1234);
    EXPECT_EQ(g_guest_last_store_addr, 0x80000400u);
    EXPECT_EQ(g_guest_last_store_val, 0x1234u);
    psx_write_byte(0x1F801000, 1);  // counted whatever the target
    EXPECT_EQ(g_guest_last_store_addr, 0xFFFFFFFFu);
    EXPECT_EQ(g_guest_last_store_val, 0x1234u);
    psx_write_word(0xC0000000, 0);
    EXPECT_EQ(g_guest_store_count, 3u);
}

TEST(MemoryLockstep, RecordedAccessesReplayWithoutTouchingMemory) {
    boot();
    psx_write_word(0x80000500, 0x11);
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    EXPECT_EQ(psx_read_word(0x80000500), 0x11u);
    psx_write_half(0x80000504, 0x22);
    g_dma_exec_depth = 1;
    psx_write_word(0x80000508, 0x33);  // DMA traffic is not recorded
    g_dma_exec_depth = 0;
    uint32_t count = 0;
    ASSERT_EQ(ls_shadow_record_end(&count, nullptr), 1);
    EXPECT_EQ(count, 2u);

    psx_write_word(0x80000500, 0x99);
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    EXPECT_EQ(psx_read_word(0x80000500), 0x11u) << "the recorded value, not RAM";
    psx_write_half(0x80000504, 0x22);
    uint32_t replayed = 0;
    EXPECT_EQ(ls_shadow_replay_end(&replayed, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(replayed, 2u);
    EXPECT_EQ(psx_read_word(0x80000504), 0x22u);

    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    psx_read_word(0x80000500);
    psx_write_half(0x80000504, 0x44);
    int kind = 0;
    EXPECT_EQ(ls_shadow_replay_end(nullptr, &kind, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(kind, 3) << "a store with another value diverges";
    EXPECT_EQ(psx_read_word(0x80000504), 0x22u) << "replayed stores are not performed";
}

TEST(MemoryRenderPass, StoresGoToTheRenderPassStore) {
    boot();
    const uint32_t window = psx_mod_memory_alloc(8, 4);
    psx_write_word(window, 0xAAAAAAAA);
    g_psx_render_pass_active = 1;
    psx_write_word(0x80000100, 1);
    psx_write_word(window, 0xBBBBBBBB);
    g_psx_render_pass_active = 0;
    EXPECT_EQ(psx_read_word(0x80000100), 0u) << "without the widescreen layer the RAM store is dropped";
    EXPECT_EQ(g_render_pass_dropped_writes[5], 1u);
    EXPECT_EQ(psx_read_word(window), 0xBBBBBBBBu);
    render_pass_mod_arenas_rollback();
    EXPECT_EQ(psx_read_word(window), 0xAAAAAAAAu);
}

// While the parity trace is armed every guest store notes its width and its writer: the DMA's
// initiator inside a DMA that has one, else the last store PC.
TEST(MemoryParityWatch, StoresNoteTheirWidthAndWriter) {
    struct Case {
        int width;
        uint32_t address;
        int32_t dma_depth;
        uint32_t initiator;
        uint32_t writer;  // the watched word's last writer afterwards, 0: not noted
    };
    const Case cases[] = {
        {4, 0x80000200, 0, 0, 0x80011110},          {2, 0x800001FE, 0, 0, 0},
        {1, 0x80000203, 0, 0, 0x80011110},          {2, 0xA0000202, 0, 0, 0x80011110},
        {1, 0x80000204, 0, 0, 0},                   {4, 0x80000200, 1, 0x80022220, 0x80022220},
        {4, 0x80000200, 1, 0, 0x80011110},
    };
    const auto read = [](void*, uint32_t address) { return psx_read_word(address); };
    const uint32_t watch[1] = {0x80000200};
    for (const Case& c : cases) {
        boot();
        parity_trace_reset();
        parity_trace_config(0, 0, 136, 0, watch, 1);
        parity_trace_arm(1);
        g_debug_last_store_pc = 0x80011110;
        g_dma_exec_depth = c.dma_depth;
        g_dma_initiator_pc = c.initiator;
        if (c.width == 4) psx_write_word(c.address, 0x01020304);
        if (c.width == 2) psx_write_half(c.address, 0x0506);
        if (c.width == 1) psx_write_byte(c.address, 0x07);
        g_dma_exec_depth = 0;
        g_dma_initiator_pc = 0;
        parity_trace_record(PARITY_KIND_DISPATCH, 0, 0, 0, 0, read, nullptr);
        parity_trace_arm(0);
        ParityTraceEvent e{};
        ASSERT_EQ(parity_trace_get(&e, 1), 1u);
        EXPECT_EQ(e.wwpc[0], c.writer) << c.width << " bytes at " << std::hex << c.address;
        parity_trace_reset();
    }
}

}  // namespace memory_store_test
