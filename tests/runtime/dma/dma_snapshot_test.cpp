// DMA savestate section: size and layout, byte-exact round trips taken mid-transfer and mid-walk,
// and the refusal of every out-of-range field with the controller untouched.
#include <cstring>
#include <vector>

#include "dma_fixture.h"
#include "runtime/dma/dma_internal.h"
#include "runtime/dma/dma_snapshot.h"
#include "runtime/pst_writer.h"

namespace dma_snapshot_test {

using namespace dmatest;

namespace {

constexpr uint32_t kEnd = 0xFFFFFFu;
constexpr uint32_t kWalk = 164;     // offset of the linked-list walk
constexpr uint32_t kDelayed = 208;  // offset of the delayed-completion slots

uint32_t header(uint32_t count, uint32_t next) { return count << 24 | next; }
// Offset of transfer record r (0 MDEC in, 1 MDEC out, 2 CD-ROM, 3 GPU upload).
constexpr uint32_t record(uint32_t r) { return 92 + 18 * r; }

std::vector<uint8_t> snapshot() {
    std::vector<uint8_t> bytes(dma_snapshot_bytes(), 0xEE);
    dma_snapshot_write(bytes.data());
    return bytes;
}

// The controller's whole state as bytes (trace and statistics live elsewhere).
std::vector<uint8_t> dma_bytes() {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&g_dma);
    return std::vector<uint8_t>(p, p + sizeof g_dma);
}

void put8(std::vector<uint8_t>& b, uint32_t offset, uint8_t v) { b[offset] = v; }
void put32(std::vector<uint8_t>& b, uint32_t offset, uint32_t v) { pst_store_u32(b.data() + offset, v); }

// Two nodes: three words, then two words.
void poke_list() {
    poke(0x1000, header(3, 0x2000));
    poke(0x1004, 0xE1000001);
    poke(0x1008, 0xE2000002);
    poke(0x100C, 0xE3000003);
    poke(0x2000, header(2, kEnd));
    poke(0x2004, 0xE4000004);
    poke(0x2008, 0xE5000005);
}

void start_list(uint32_t address) {
    set(madr(2), address);
    set(bcr(2), 0);
    set(chcr(2), kBusy | kList | kFromRam);
}

// Words the GPU got, with their cycles relative to `origin`.
std::vector<std::pair<uint32_t, uint64_t>> words_since(size_t first, uint64_t origin) {
    std::vector<std::pair<uint32_t, uint64_t>> out;
    for (size_t i = first; i < gpu().words.size(); ++i) out.push_back({gpu().words[i].word, gpu().words[i].cycle - origin});
    return out;
}

class DmaSnapshot : public Dma {};

TEST_F(DmaSnapshot, SizeAndLayout) {
    EXPECT_EQ(dma_snapshot_bytes(), 271u);
    set(madr(6), 0x123450);
    set(bcr(6), 0x77);
    set(kDicr, irq_on(2));
    const std::vector<uint8_t> b = snapshot();
    ASSERT_EQ(b.size(), 271u);
    EXPECT_EQ(pst_load_u32(b.data() + 72), 0x123450u);  // channel 6 MADR
    EXPECT_EQ(pst_load_u32(b.data() + 76), 0x77u);
    EXPECT_EQ(pst_load_u32(b.data() + 84), kAllEnabled);
    EXPECT_EQ(pst_load_u32(b.data() + 88), irq_on(2));
    EXPECT_EQ(pst_load_u32(b.data() + kWalk + 40), 0u);  // idle walk: rank 0
    dma_snapshot_write(nullptr);
}

TEST_F(DmaSnapshot, WalkInPhaseThreeContinuesFromItsIndexAfterARestore) {
    poke_list();
    set(kDicr, irq_on(2));
    gpu().full_until = now() + 30;
    start_list(0x1000);
    while (gpu().words.size() < 2) psx_advance_cycles(1);
    ASSERT_EQ(g_dma.walk.phase, 3u);
    ASSERT_EQ(g_dma.walk.index, 2u);
    const std::vector<uint8_t> saved = snapshot();
    const uint64_t cut = now();
    ASSERT_NE(cycles_until_irq3(200), UINT64_MAX);
    const auto straight = words_since(2, cut);
    ASSERT_EQ(straight.size(), 3u);

    boot(false);
    poke_list();
    const uint64_t restored_at = now();
    ASSERT_EQ(dma_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    EXPECT_EQ(snapshot(), saved);
    EXPECT_EQ(gpu().lists_begun, 1);  // the widescreen layer is told the list began again
    psx_next_service_cycle = 0;       // the state load re-plans the device service
    ASSERT_NE(cycles_until_irq3(200), UINT64_MAX);
    EXPECT_EQ(words_since(0, restored_at), straight);
}

TEST_F(DmaSnapshot, RestoringOverAnActiveWalkEndsItsWidescreenList) {
    poke_list();
    gpu().full_until = UINT64_MAX;
    const std::vector<uint8_t> idle = snapshot();
    start_list(0x1000);
    ASSERT_EQ(dma_gpu_linked_list_active(), 1);
    const int ended = gpu().lists_ended;
    ASSERT_EQ(dma_snapshot_read(idle.data(), uint32_t(idle.size())), 1);
    EXPECT_EQ(gpu().lists_ended, ended + 1);
    EXPECT_EQ(dma_gpu_linked_list_active(), 0);
}

TEST_F(DmaSnapshot, TimedTransfersKeepTheirCreditAcrossARestore) {
    set(madr(4), 0x3000);
    set(bcr(4), 0x10);
    set(chcr(4), kBusy | kFromRam);  // SPU: a delayed completion
    set(madr(3), 0x8000);
    set(bcr(3), 4);
    set(chcr(3), kBusy | kTrigger);
    cdrom().data.assign({1, 2});
    for (uint32_t i = 0; i < 40; ++i) poke(0x6000 + 4 * i, i);
    set(madr(0), 0x6000);
    set(bcr(0), 40);
    set(chcr(0), kBusy | kFromRam);
    dma_advance(31);  // two of four CD-ROM words in; MDEC credit 31 pays for no chunk yet
    ASSERT_TRUE(g_dma.mdec_in.active && g_dma.cdrom.active && g_dma.delayed[4].pending);
    ASSERT_TRUE(mdec().input.empty());
    const std::vector<uint8_t> saved = snapshot();
    EXPECT_EQ(saved[record(0)], 1);
    EXPECT_EQ(pst_load_u32(saved.data() + record(0) + 10), 31u);
    EXPECT_EQ(pst_load_u32(saved.data() + record(2) + 6), 2u);  // CD-ROM remaining
    EXPECT_EQ(saved[kDelayed + 9 * 4], 1);

    boot(false);
    for (uint32_t i = 0; i < 40; ++i) poke(0x6000 + 4 * i, i);
    ASSERT_EQ(dma_snapshot_read(saved.data(), uint32_t(saved.size())), 1);
    EXPECT_EQ(snapshot(), saved);
    dma_advance(9);  // 40 cycles of credit in all: every MDEC word at once
    ASSERT_EQ(mdec().input.size(), 40u);
    EXPECT_EQ(mdec().input[39], 39u);
    EXPECT_EQ(reg(chcr(0)) & kBusy, 0u);
}

struct Corruption {
    const char* what;
    void (*apply)(std::vector<uint8_t>&);
};

const Corruption kCorruptions[] = {
    {"walk phase 4", [](std::vector<uint8_t>& b) { put8(b, kWalk + 1, 4); }},
    {"walk phase 9", [](std::vector<uint8_t>& b) { put8(b, kWalk + 1, 9); }},
    {"walk index past its node", [](std::vector<uint8_t>& b) { put32(b, kWalk + 20, 4); }},
    {"walk count past a header", [](std::vector<uint8_t>& b) { put32(b, kWalk + 16, 256); }},
    {"walk active not a flag", [](std::vector<uint8_t>& b) { put8(b, kWalk + 0, 2); }},
    {"walk deliver not a flag", [](std::vector<uint8_t>& b) { put8(b, kWalk + 2, 2); }},
    {"walk error not a flag", [](std::vector<uint8_t>& b) { put8(b, kWalk + 3, 7); }},
    {"walk wait of 2 in phase 3", [](std::vector<uint8_t>& b) { put32(b, kWalk + 24, 2); }},
    {"walk wait in phase 2",
     [](std::vector<uint8_t>& b) {
         put8(b, kWalk + 1, 2);
         put32(b, kWalk + 24, 1);
     }},
    {"MDEC-in remaining above total", [](std::vector<uint8_t>& b) { put32(b, record(0) + 6, 41); }},
    {"MDEC-out active not a flag", [](std::vector<uint8_t>& b) { put8(b, record(1), 2); }},
    {"CD-ROM started not a flag", [](std::vector<uint8_t>& b) { put8(b, record(2) + 1, 3); }},
    {"CD-ROM address past RAM", [](std::vector<uint8_t>& b) { put32(b, record(2) + 14, 0x200000); }},
    {"CD-ROM address unaligned", [](std::vector<uint8_t>& b) { put32(b, record(2) + 14, 0x8002); }},
    {"upload remaining above total", [](std::vector<uint8_t>& b) { put32(b, record(3) + 6, 1); }},
    {"delayed slot pending not a flag", [](std::vector<uint8_t>& b) { put8(b, kDelayed + 9 * 6, 2); }},
    {"DICR bit 31", [](std::vector<uint8_t>& b) { put32(b, 88, 0x80000000u); }},
    {"DICR unused bits", [](std::vector<uint8_t>& b) { put32(b, 88, 0x100u); }},
};

TEST_F(DmaSnapshot, CorruptFieldsAreRefusedWithTheControllerUntouched) {
    poke_list();
    gpu().full_until = UINT64_MAX;
    start_list(0x1000);  // a walk waiting in phase 3 of a three-word node
    for (uint32_t i = 0; i < 40; ++i) poke(0x6000 + 4 * i, i);
    set(madr(0), 0x6000);
    set(bcr(0), 40);
    set(chcr(0), kBusy | kFromRam);
    set(madr(3), 0x8000);
    set(bcr(3), 4);
    set(chcr(3), kBusy | kTrigger);
    ASSERT_EQ(g_dma.walk.phase, 3u);
    const std::vector<uint8_t> good = snapshot();
    ASSERT_EQ(dma_snapshot_validate(good.data(), 271), 1);
    const int begun = gpu().lists_begun, ended = gpu().lists_ended;
    for (const Corruption& c : kCorruptions) {
        std::vector<uint8_t> bad = good;
        c.apply(bad);
        const std::vector<uint8_t> before = dma_bytes();
        EXPECT_EQ(dma_snapshot_validate(bad.data(), 271), 0) << c.what;
        EXPECT_EQ(dma_snapshot_read(bad.data(), 271), 0) << c.what;
        EXPECT_EQ(dma_bytes(), before) << c.what;
    }
    EXPECT_EQ(gpu().lists_begun, begun);
    EXPECT_EQ(gpu().lists_ended, ended);
}

TEST_F(DmaSnapshot, WrongSizesAndNullAreRefused) {
    std::vector<uint8_t> b = snapshot();
    b.resize(327);
    const std::vector<uint8_t> before = dma_bytes();
    for (uint32_t size : {0u, 270u, 272u, 327u, 579u, 635u}) {
        EXPECT_EQ(dma_snapshot_validate(b.data(), size), 0) << size;
        EXPECT_EQ(dma_snapshot_read(b.data(), size), 0) << size;
    }
    EXPECT_EQ(dma_snapshot_validate(nullptr, 271), 0);
    EXPECT_EQ(dma_snapshot_read(nullptr, 271), 0);
    EXPECT_EQ(dma_bytes(), before);
}

}  // namespace

}  // namespace dma_snapshot_test
