// The VRAM write policy of a render pass and its journal, and the classes of refused device stores.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/widescreen/views/ws_render_pass.h"
#include "gpu/widescreen/views/ws_render_pass_journal.h"

namespace ws_render_pass_journal_test {

TEST(RenderPassJournal, WritePolicy) {
    const RenderPassRect pass{100, 100, 200, 100};
    RenderPassJournal journal{};
    journal.count = 1;
    journal.entries[0].area = RenderPassRect{0, 0, 50, 50};
    const struct Row {
        const char* label;
        RenderPassRect write;
        int allowed_journal;
        int policy;
        RenderPassRect clipped;
    } rows[] = {
        {"inside the pass", {120, 120, 10, 10}, 1, 0, {120, 120, 10, 10}},
        {"empty after clipping", {1030, 0, 10, 10}, 1, 0, {1030, 0, -6, 10}},
        {"inside a journaled area", {10, 10, 5, 5}, 1, 0, {10, 10, 5, 5}},
        {"outside: journal first", {400, 0, 20, 20}, 1, 1, {400, 0, 20, 20}},
        {"outside without journaling", {400, 0, 20, 20}, 0, 2, {400, 0, 20, 20}},
        {"negative origin trimmed", {-5, -5, 20, 20}, 1, 0, {0, 0, 15, 15}},
        {"right edge clipped", {1000, 500, 100, 100}, 1, 1, {1000, 500, 24, 12}},
    };
    for (const Row& r : rows) {
        RenderPassRect write = r.write;
        EXPECT_EQ(render_pass_vram_policy(&journal, &pass, 1024, 512, r.allowed_journal, &write), r.policy) << r.label;
        if (r.policy != 0 || r.clipped.w > 0) {
            EXPECT_EQ(write.x, r.clipped.x) << r.label;
            EXPECT_EQ(write.y, r.clipped.y) << r.label;
            EXPECT_EQ(write.w, r.clipped.w) << r.label;
            EXPECT_EQ(write.h, r.clipped.h) << r.label;
        }
    }
}

TEST(RenderPassJournal, TheLastEntrySavesAllOfVramAndAFullJournalRefuses) {
    const RenderPassRect pass{0, 0, 10, 10};
    RenderPassJournal journal{};
    journal.count = 63;
    RenderPassRect write{500, 200, 4, 4};
    EXPECT_EQ(render_pass_vram_policy(&journal, &pass, 1024, 512, 1, &write), 1);
    EXPECT_EQ(write.x, 0);
    EXPECT_EQ(write.w, 1024);
    EXPECT_EQ(write.h, 512);
    journal.count = 64;
    write = RenderPassRect{500, 200, 4, 4};
    EXPECT_EQ(render_pass_vram_policy(&journal, &pass, 1024, 512, 1, &write), 2);
}

TEST(RenderPassJournal, RollbackRestoresNewestFirst) {
    std::vector<uint16_t> vram(1024 * 512, 7);
    RenderPassJournal journal{};
    const RenderPassRect a{10, 10, 4, 2}, b{12, 10, 4, 2};
    ASSERT_EQ(render_pass_journal_add(&journal, vram.data(), 1024, &a), 0);
    for (int x = 10; x < 14; ++x) vram[10 * 1024 + x] = 1;  // the first write
    ASSERT_EQ(render_pass_journal_add(&journal, vram.data(), 1024, &b), 1);
    for (int x = 12; x < 16; ++x) vram[10 * 1024 + x] = 2;  // the second, overlapping it
    const RenderPassRect empty{0, 0, 0, 3};
    EXPECT_EQ(render_pass_journal_add(&journal, vram.data(), 1024, &empty), -1);
    render_pass_journal_rollback(&journal, vram.data(), 1024);
    EXPECT_EQ(journal.count, 0u);
    for (int x = 8; x < 18; ++x) EXPECT_EQ(vram[10 * 1024 + x], 7) << x;
    journal.count = 64;
    EXPECT_EQ(render_pass_journal_add(&journal, vram.data(), 1024, &a), -1);
    render_pass_journal_free(&journal);
    EXPECT_EQ(journal.entries[0].pixels, nullptr);
}

TEST(RenderPassJournal, DeviceStoreClasses) {
    const struct Row {
        uint32_t address, value, width;
        int kind;
    } rows[] = {
        {0x1F801810, 0x02000000, 4, -1}, {0x1F801810, 0x0200, 2, 4},      {0x1F801814, 0x04000001, 4, -1},
        {0x1F801814, 0x10000007, 4, -1}, {0x1F801814, 0x00000000, 4, 4}, {0x1F8010A8, 0x01000401, 4, -1},
        {0x1F8010E8, 0x11000002, 4, -1}, {0x1F8010F4, 0, 4, -1},         {0x1F801074, 0, 4, -1},
        {0x1F801088, 0, 4, 3},           {0x1F801C00, 0, 2, 0},          {0x1F801800, 0, 1, 1},
        {0x1F801100, 0, 2, 2},           {0x1F801000, 0, 4, 5},          {0x9F801C00, 0, 2, 0},
    };
    for (const Row& r : rows)
        EXPECT_EQ(render_pass_mmio_class(r.address, r.value, r.width), r.kind) << std::hex << r.address;
}

}  // namespace ws_render_pass_journal_test
