// Ring wipes: every byte of the range reads zero afterwards, and the bytes around it, which may
// share a page with the range, keep their values.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "runtime/memory/ring_memory.h"

namespace ring_memory_test {

namespace {

constexpr size_t kArena = 4u << 20;

TEST(RingMemory, WipeZeroesExactlyTheRange) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const struct {
        const char* name;
        size_t offset;
        size_t bytes;
    } cases[] = {
        {"small, unaligned", 13, 1000},
        {"large, unaligned at both ends", 77, (1u << 20) + 123},
        {"large, whole pages", 2 * page, 1u << 20},
        {"large, within one page of a whole-page size", page - 1, 3 * page + 2},
        {"large, ending at a page boundary", 5, 64 * page - 5},
        {"empty", 100, 0},
    };
    void* arena = mmap(nullptr, kArena, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(arena, MAP_FAILED);
    uint8_t* const bytes = static_cast<uint8_t*>(arena);
    for (const auto& c : cases) {
        for (size_t i = 0; i < kArena; ++i) bytes[i] = uint8_t(i % 251 + 1);
        ring_memory_wipe(bytes + c.offset, c.bytes);
        size_t wrong = 0;
        for (size_t i = 0; i < kArena; ++i) {
            const bool inside = i >= c.offset && i < c.offset + c.bytes;
            wrong += bytes[i] != (inside ? 0 : uint8_t(i % 251 + 1));
        }
        EXPECT_EQ(wrong, 0u) << c.name;
    }
    // A released page is written again like any other.
    bytes[3 * page] = 9;
    EXPECT_EQ(bytes[3 * page], 9);
    munmap(arena, kArena);
}

TEST(RingMemory, NullOrEmptyRangeIsIgnored) {
    ring_memory_wipe(nullptr, 4096);
    uint8_t one = 5;
    ring_memory_wipe(&one, 0);
    EXPECT_EQ(one, 5);
}

}  // namespace

}  // namespace ring_memory_test
