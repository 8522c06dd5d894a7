// Text image guard and dirty pages: the bitmaps that guest stores, DMA, overlay loads and restores
// leave, and native-OK answers that see a store anywhere in a function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tests/runtime/dma/dma_fixture.h"
#include "tests/runtime/memory/memory_fixture.h"
#include "runtime/memory/dirty_ram.h"
#include "runtime/memory/memory.h"

namespace text_guard_test {

namespace {

constexpr uint32_t kTextLo = 0x20000;
constexpr uint32_t kTextBytes = 0x3000;  // three pages
constexpr uint32_t kFunction = 0x20000;  // a function of 0x1800 bytes, across two pages
constexpr uint32_t kFunctionEnd = 0x21800;
constexpr uint32_t kWord = kTextLo >> 17;  // the bitmap word holding the image's pages

uint32_t page_bit(uint32_t address) { return 1u << ((address >> 12) & 31); }

class TextGuard : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"PSX_FORCE_INTERP", "PSX_SHELLWIN_INTERP"}) unsetenv(name);
        dirty_ram_env_reset_for_test();
        memtest::boot();
        image.resize(kTextBytes);
        for (uint32_t i = 0; i < kTextBytes; ++i) image[i] = uint8_t(i * 7 + 3);
        std::memcpy(memory_get_ram_ptr() + kTextLo, image.data(), kTextBytes);  // the loaded executable
        dirty_ram_register_text_image(kTextLo, image.data(), kTextBytes);
    }
    void TearDown() override {
        dirty_ram_text_set_source_mismatch_fn(nullptr);
        for (const char* name : {"PSX_FORCE_INTERP", "PSX_SHELLWIN_INTERP"}) unsetenv(name);
        dirty_ram_env_reset_for_test();
    }

    static uint32_t image_word(const std::vector<uint8_t>& bytes, uint32_t address) {
        uint32_t w;
        std::memcpy(&w, bytes.data() + (address - kTextLo), 4);
        return w;
    }

    std::vector<uint8_t> image;
};

TEST_F(TextGuard, StoreAnywhereInAFunctionBlocksItsNativeRunning) {
    // Past the first 256 bytes and on the function's second page too.
    for (uint32_t offset : {0u, 0xFCu, 0x100u, 0x12Cu, 0xFFCu, 0x1000u, 0x17FCu}) {
        SetUp();
        ASSERT_EQ(dirty_ram_text_native_ok(kFunction), 1) << offset;
        const uint32_t address = kFunction + offset;
        psx_write_word(0x80000000u | address, image_word(image, address) + 1);
        EXPECT_EQ(dirty_ram_text_modified_bitmap_word(kWord), page_bit(address)) << offset;
        EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 0) << offset;
        EXPECT_EQ(dirty_ram_text_diverged_bitmap_word(kWord), page_bit(address)) << offset;
        EXPECT_EQ(dirty_ram_text_diverged_pages(), 1u) << offset;
        EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 0) << "a diverged page stays blocked at " << offset;
    }
}

// The check covers the image from the address on: a store after the function counts, one on a page
// before the address does not.
TEST_F(TextGuard, StoreBeforeTheAddressLeavesItNative) {
    psx_write_word(0x80000000u | kFunctionEnd, image_word(image, kFunctionEnd) + 1);
    EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 0) << "the rest of the image counts";
    EXPECT_EQ(dirty_ram_text_native_ok(kFunctionEnd), 0);
    EXPECT_EQ(dirty_ram_text_native_ok(kTextLo + 0x2000), 1) << "the store lies before the address's page";
}

TEST_F(TextGuard, SameValueAndRestoredBytesKeepNativeRunning) {
    const uint32_t address = kFunction + 0x200;
    psx_write_word(0x80000000u | address, image_word(image, address));
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(kWord), 0u);
    psx_write_word(0x80000000u | address, 0);
    psx_write_word(0x80000000u | address, image_word(image, address));
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(kWord), page_bit(address)) << "written with a changed value";
    EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 1) << "the bytes equal the image again";
    EXPECT_EQ(dirty_ram_text_diverged_pages(), 0u);
}

TEST_F(TextGuard, BlessedPatchRunsNativelyAgain) {
    const uint8_t patch[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint32_t at = kTextLo + 0x2800;
    for (uint32_t i = 0; i < 8; ++i) psx_host_write_byte(0x80000000u | (at + i), patch[i]);
    EXPECT_EQ(dirty_ram_text_native_ok(at), 0);
    EXPECT_EQ(dirty_ram_text_diverged_bitmap_word(kWord), page_bit(at));
    EXPECT_NE(dirty_ram_text_bless(at, patch, sizeof patch), 0);
    EXPECT_EQ(dirty_ram_text_diverged_bitmap_word(kWord), 0u);
    EXPECT_EQ(dirty_ram_text_native_ok(at), 1);
    EXPECT_EQ(dirty_ram_text_bless(at, patch, sizeof patch), 0) << "the image holds the bytes already";
    EXPECT_EQ(dirty_ram_text_bless(kTextLo + kTextBytes, patch, sizeof patch), 0) << "beyond the image";
}

TEST_F(TextGuard, DmaIntoTheTextMarksItsPagesModified) {
    dmatest::reset_controller();
    // The ordering-table clear writes a chain of 16 words downward from its top.
    const uint32_t top = kTextLo + 0x1700;
    dmatest::set(dmatest::bcr(6), 16);
    dmatest::set(dmatest::madr(6), top);
    dmatest::set(dmatest::chcr(6), dmatest::kBusy | dmatest::kTrigger | 0x2);
    psx_advance_cycles(100);
    ASSERT_EQ(psx_read_word(0x80000000u | top), top - 4);
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(kWord), page_bit(top));
    EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 0);
    EXPECT_EQ(dirty_ram_text_native_ok(kTextLo + 0x2000), 1) << "the third page is untouched";
}

TEST_F(TextGuard, OverlayLoadIntoTheTextIsWatchedAndRestoresResynchronise) {
    const uint32_t page = kTextLo + 0x2000;
    overlay_watch_set_range(page, 0x1000);
    dirty_ram_mark_executable_range(page, 0x1000);  // the loader places code there
    const uint32_t gen = overlay_watch_pagegen_sum(page, 0x1000);
    for (uint32_t i = 0; i < 0x40; i += 4) psx_write_word(0x80000000u | (page + i), 0x24020000u + i);
    EXPECT_EQ(overlay_watch_pagegen_sum(page, 0x1000), gen + 16);
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(kWord), page_bit(page));
    EXPECT_EQ(dirty_ram_is_dirty(0x80000000u | page), 1);
    EXPECT_EQ(dirty_ram_text_native_ok(page), 0);

    // A savestate puts the original bytes back behind the stores' back.
    std::memcpy(memory_get_ram_ptr() + kTextLo, image.data(), kTextBytes);
    memory_get_ram_ptr()[kTextLo + 0x10] ^= 1;
    overlay_watch_invalidate_after_ram_restore();
    EXPECT_EQ(overlay_watch_pagegen_sum(page, 0x1000), gen + 17);
    EXPECT_EQ(dirty_ram_text_modified_bitmap_word(kWord), page_bit(kTextLo)) << "rebuilt from a comparison";
    EXPECT_EQ(dirty_ram_text_diverged_bitmap_word(kWord), 0u);
    EXPECT_EQ(dirty_ram_text_native_ok(page), 1);
}

// Marks the image's second page foreign, as a source page CRC that differs would.
uint32_t second_page_foreign(const uint8_t*, uint32_t address, uint32_t, const uint32_t*, uint32_t, uint32_t, uint32_t,
                             uint32_t* bitmap, uint32_t words, uint32_t* first_page) {
    const uint32_t page = (address >> 12) + 1;
    if ((page >> 5) >= words) return 0;
    bitmap[page >> 5] |= 1u << (page & 31);
    *first_page = page << 12;
    return 1;
}

TEST_F(TextGuard, PagesForeignToTheSourceNeverRunNatively) {
    const DirtyRamTextRange first_page[] = {{0x80000000u | kTextLo, 0x800}};
    const DirtyRamTextRange second_page[] = {{0x80000000u | (kTextLo + 0x1000), 0x800}};
    uint32_t first = 0;
    EXPECT_EQ(dirty_ram_text_note_source_image(image.data(), kTextLo, kTextBytes, nullptr, 0, kTextLo, kTextBytes, &first),
              0u)
        << "no page check registered";
    dirty_ram_text_set_source_mismatch_fn(second_page_foreign);
    EXPECT_EQ(dirty_ram_text_note_source_image(image.data(), kTextLo, kTextBytes, nullptr, 0, kTextLo, kTextBytes, &first),
              1u);
    EXPECT_EQ(first, kTextLo + 0x1000);
    EXPECT_EQ(dirty_ram_text_foreign_pages(), 1u);
    EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 0) << "the function reaches into the foreign page";
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(first_page, 1), 1);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(second_page, 1), 0);
    EXPECT_EQ(dirty_ram_text_note_source_image(image.data(), 0x10000000u, kTextBytes, nullptr, 0, 0, 0, &first), 0u)
        << "beyond RAM: nothing foreign";
    EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 1);

    dirty_ram_text_note_source_image(image.data(), kTextLo, kTextBytes, nullptr, 0, kTextLo, kTextBytes, &first);
    dirty_ram_register_text_image(kTextLo, image.data(), kTextBytes);
    EXPECT_EQ(dirty_ram_text_foreign_pages(), 0u) << "a new image starts with no foreign page";
    EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 1);
}

TEST_F(TextGuard, RangeRecordsCompareTheWholeRange) {
    const DirtyRamTextRange inside[] = {{0x80000000u | kTextLo, 0x1000}, {0x80000000u | (kTextLo + 0x1000), 0x800}};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(inside, 2), 1);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(nullptr, 1), 0);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges_from(inside, 0), 0);
    const DirtyRamTextRange outside[] = {{0x80000000u | (kTextLo + 0x2F00), 0x200}};
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(outside, 1), 0) << "runs past the image end";

    psx_write_byte(0x80000000u | (kTextLo + 0x7F1), 0xEE);
    EXPECT_EQ(dirty_ram_text_native_ok_ranges(inside, 2), 0);
    uint64_t count = 0;
    uint32_t record[5];
    dirty_ram_text_exact_mismatch_stats(&count, record);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(record[0], kTextLo);
    EXPECT_EQ(record[1], 0x1000u);
    EXPECT_EQ(record[2], kTextLo + 0x7F1);
    EXPECT_EQ(record[3], 0xEEu);
    EXPECT_EQ(record[4], image[0x7F1]);
    EXPECT_EQ(dirty_ram_text_ref_overlaps(0x80000000u | (kTextLo - 4), 5), 1);
    EXPECT_EQ(dirty_ram_text_ref_overlaps(0x80000000u | (kTextLo - 4), 4), 0);
}

TEST_F(TextGuard, DirtyPageQueries) {
    EXPECT_EQ(dirty_ram_is_dirty(0x80200000u), 0) << "a mirror of page 0 is reduced, page 0 is clean";
    dirty_ram_mark_executable_range(0x1FF000, 0x10000);
    EXPECT_EQ(dirty_ram_get_bitmap_word(15), 1u << 31) << "clipped to the 2 MiB RAM";
    EXPECT_EQ(dirty_ram_get_bitmap_word_count(), 16u);
    EXPECT_EQ(dirty_ram_is_dirty(0x1FFFFC), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x1F800000u), 0) << "beyond the RAM size";

    const uint32_t words[20] = {0xF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFFFFu};
    const uint32_t gen = g_dirty_ram_code_gen;
    dirty_ram_set_bitmap_words(words, 20);
    EXPECT_EQ(dirty_ram_get_bitmap_word(0), 0xFu);
    EXPECT_EQ(dirty_ram_get_bitmap_word(15), 0u);
    EXPECT_EQ(dirty_ram_get_bitmap_word(16), 0u) << "words past the live RAM are not copied";
    EXPECT_EQ(g_dirty_ram_code_gen, gen + 1);

    setenv("PSX_SHELLWIN_INTERP", "1", 1);
    setenv("PSX_FORCE_INTERP", "0", 1);
    dirty_ram_env_reset_for_test();
    EXPECT_EQ(dirty_ram_is_dirty(0xA0030000u), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x8005AFFCu), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x8005B000u), 0);
    EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 1);
    setenv("PSX_FORCE_INTERP", "1", 1);
    dirty_ram_env_reset_for_test();
    EXPECT_EQ(dirty_ram_is_dirty(0x80010000u), 1);
    EXPECT_EQ(dirty_ram_is_dirty(0x8000FFFCu), 0);
    EXPECT_EQ(dirty_ram_text_native_ok(kFunction), 0);
}

TEST_F(TextGuard, RamOutsideTheImageFollowsTheDirtyPagesAndTheWindows) {
    const uint32_t saved_floor = g_overlay_region_floor;
    g_overlay_region_floor = 0x30000;
    EXPECT_EQ(dirty_ram_text_native_ok(0x2F000), 1);
    EXPECT_EQ(dirty_ram_text_native_ok(0x30000), 0) << "overlay region";
    dirty_ram_mark_executable_range(0x2F000, 4);
    EXPECT_EQ(dirty_ram_text_native_ok(0x2F000), 0);
    dirty_ram_clear_image_baseline();
    EXPECT_FALSE(dirty_ram_page_marked(0x2F000)) << "the baseline clears the text region's pages";
    g_overlay_region_floor = saved_floor;
}

// What code modules are told: the uncovered regions count as dirty whatever their page bits say.
TEST_F(TextGuard, IsDirtyCoversTheOverlayRegionAndRamBelowTheText) {
    const uint32_t saved_floor = g_overlay_region_floor, saved_lo = g_text_image_lo;
    g_overlay_region_floor = 0x98000;
    g_text_image_lo = 0x20000;
    struct Case {
        uint32_t address;
        int dirty;
    };
    for (const Case& c : {Case{0x80100000u, 1}, Case{0x80098000u, 1}, Case{0x80097FFCu, 0}, Case{0x8001FFFCu, 1},
                          Case{0x80010000u, 1}, Case{0x8000FFFCu, 0}, Case{0x80020000u, 0}, Case{0x80200000u, 0},
                          Case{0x1F800000u, 0}}) {
        EXPECT_EQ(dirty_ram_is_dirty(c.address), c.dirty) << std::hex << c.address;
        EXPECT_FALSE(dirty_ram_page_marked(c.address)) << std::hex << c.address << ": no page is marked";
    }
    g_overlay_region_floor = saved_floor;
    g_text_image_lo = saved_lo;
}

}  // namespace

}  // namespace text_guard_test
