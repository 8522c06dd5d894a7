// Pre-decoded blocks: the block cache by address and the building of a block from RAM.
#include "runtime/interpreter/interp_block.h"

#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_step.h"

namespace interp {

Block block_cache[kBlockCacheSize];
uint64_t block_builds = 0;
uint64_t block_runs = 0;
const Decoded* block_at = nullptr;
bool block_marks = false;

namespace {
// Words a block holds outside its final slot: no COP0 word (SR and CAUSE writes are checked for
// interrupts by the loop), no SYSCALL or BREAK, nothing the interpreter does not support.
bool block_holds(uint32_t w) {
    if (!dirty_ram_word_looks_decodable(w)) return false;
    const uint32_t op = op_of(w);
    if (op == 0x10) return false;
    return !(op == 0 && (fn_of(w) == 0x0C || fn_of(w) == 0x0D));
}

bool accesses(uint32_t w) {
    const uint32_t op = op_of(w);
    if (op == 0) return fn_of(w) >= 0x10 && fn_of(w) <= 0x1B;  // HI/LO moves, multiply, divide
    return op == 0x12 || op >= 0x20;
}

bool stores(uint32_t w) {
    const uint32_t op = op_of(w);
    return (op >= 0x28 && op <= 0x2B) || op == 0x2E || op == 0x3A;
}
}  // namespace

const Block* block_build(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    if ((pc & 3) != 0 || p >= 0x00800000u || pc >= 0xC0000000u) return nullptr;
    const uint8_t* host = g_psx_ram + (p & g_psx_ram_mask);
    const uint32_t page_words = (0x1000u - (p & 0xFFFu)) / 4;
    const uint32_t limit = page_words < kBlockMaxWords ? page_words : kBlockMaxWords;
    const auto word_at = [&](uint32_t k) {
        uint32_t w;
        std::memcpy(&w, host + 4 * k, 4);
        return w;
    };
    uint32_t n = 0;
    bool transfer = false;
    while (n < limit) {
        const uint32_t w = word_at(n);
        if (!block_holds(w)) break;
        if (is_control_transfer(w)) {
            transfer = n + 1 < limit && block_holds(word_at(n + 1)) && !is_control_transfer(word_at(n + 1));
            break;
        }
        ++n;
    }
    // A block without a transfer falls through to its next word, which must be on its own page:
    // the loop checks the page of a word it falls through to.
    if (!transfer && n == page_words) --n;
    const uint32_t body = n;
    if (transfer) n += 2;
    // A failed build leaves the cache as it was: a block running meanwhile stays valid.
    if (n == 0) return nullptr;
    Block& b = block_cache[(pc >> 2) & (kBlockCacheSize - 1)];
    ++block_builds;
    b.pc = 0;
    b.words = n;
    b.body = body;
    b.access = 0;
    b.stores = 0;
    for (uint32_t k = 0; k < n; ++k) {
        b.word[k] = word_at(k);
        b.d[k] = decode(b.word[k]);
        if (accesses(b.d[k].word)) b.access |= 1u << k;
        if (stores(b.d[k].word)) b.stores |= 1u << k;
    }
    // The executed marks as mark_executed places them: words beyond the RAM size carry none.
    b.ram_size = g_psx_ram_size;
    b.mark_index[0] = b.mark_index[1] = 0;
    b.mark_mask[0] = b.mark_mask[1] = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t q = p + 4 * k;
        if (q >= g_psx_ram_size) break;
        const uint32_t index = q >> 2;
        const int half = (index >> 5) != ((p >> 2) >> 5) ? 1 : 0;
        b.mark_index[half] = index >> 5;
        b.mark_mask[half] |= 1u << (index & 31);
    }
    b.pc = pc;
    return &b;
}

}  // namespace interp
