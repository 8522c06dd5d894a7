// Pre-decoded blocks: the block cache by address and the building of a block from RAM.
#include "runtime/interpreter/interp_block.h"

#include "runtime/bios/bios_registry.h"
#include "runtime/interpreter/block_chain.h"
#include "runtime/interpreter/block_exact.h"
#include "runtime/interpreter/dispatcher.h"
#include "runtime/interpreter/interp_step.h"

namespace interp {

Block block_cache[kBlockCacheSize];
uint32_t block_cache_ram_size = 0x200000;
uint64_t block_builds = 0;
uint64_t block_runs = 0;
uint32_t block_serial = 0;
uint64_t block_chain_serial = 0;
const Decoded* block_at = nullptr;
bool block_marks = false;
uint32_t block_slot_fetch = 0;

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

// The micro-op of w; kMicroNone for a word that is not plain.
MicroOp micro_op(uint32_t w) {
    MicroOp o{kMicroNone, uint8_t(rd_of(w)), uint8_t(rs_of(w)), uint8_t(rt_of(w)), sa_of(w)};
    const uint32_t op = op_of(w);
    if (op == 0) {
        switch (fn_of(w)) {
        case 0x00: o.kind = kMicroSll; break;
        case 0x02: o.kind = kMicroSrl; break;
        case 0x03: o.kind = kMicroSra; break;
        case 0x04: o.kind = kMicroSllv; break;
        case 0x06: o.kind = kMicroSrlv; break;
        case 0x07: o.kind = kMicroSrav; break;
        case 0x21: o.kind = kMicroAddu; break;
        case 0x23: o.kind = kMicroSubu; break;
        case 0x24: o.kind = kMicroAnd; break;
        case 0x25: o.kind = kMicroOr; break;
        case 0x26: o.kind = kMicroXor; break;
        case 0x27: o.kind = kMicroNor; break;
        case 0x2A: o.kind = kMicroSlt; break;
        case 0x2B: o.kind = kMicroSltu; break;
        default: return o;
        }
    } else {
        o.d = uint8_t(rt_of(w));
        o.imm = simm_of(w);
        switch (op) {
        case 0x09: o.kind = kMicroAddiu; break;
        case 0x0A: o.kind = kMicroSlti; break;
        case 0x0B: o.kind = kMicroSltiu; break;
        case 0x0C: o.kind = kMicroAndi; o.imm = uimm_of(w); break;
        case 0x0D: o.kind = kMicroOri; o.imm = uimm_of(w); break;
        case 0x0E: o.kind = kMicroXori; o.imm = uimm_of(w); break;
        case 0x0F: o.kind = kMicroLui; o.imm = uimm_of(w) << 16; break;
        default: return o;
        }
    }
    if (o.d == 0) o.kind = kMicroNop;
    return o;
}

// The registers the roles of d name (Block::named).
uint32_t named_registers(const Decoded& d) {
    const uint32_t w = d.word, roles = d.info.roles;
    uint32_t m = 0;
    if (roles & kRoleRs) m |= 1u << rs_of(w);
    if (roles & kRoleRt) m |= 1u << rt_of(w);
    if (roles & kRoleRd) m |= 1u << rd_of(w);
    if (roles & kRoleRa) m |= 1u << 31;
    return m;
}

// How the transfer w runs on the plain route (whatever its slot).
uint8_t transfer_kind(uint32_t w) {
    switch (op_of(w)) {
    case 0x00: return fn_of(w) == 0x08 ? kXferJr : kXferNone;
    case 0x01:
        if (rt_of(w) == 0) return kXferBltz;
        return rt_of(w) == 1 ? kXferBgez : kXferNone;
    case 0x02: return kXferJ;
    case 0x03: return kXferJal;
    case 0x04: return kXferBeq;
    case 0x05: return kXferBne;
    case 0x06: return kXferBlez;
    case 0x07: return kXferBgtz;
    default: return kXferNone;
    }
}

// Where a branch or J of kind xfer is taken, as the range of r[rs] - r[rt] (rt 0 for the
// comparisons with zero) that takes it: from -bias, span + 1 values on, wrapping at 32 bits
// (Block::taken_bias, Block::taken_span).
struct TakenRange {
    uint32_t bias, span;
};
TakenRange taken_range(uint8_t xfer) {
    switch (xfer) {
    case kXferBeq: return {0, 0};                       // 0
    case kXferBne: return {0xFFFFFFFFu, 0xFFFFFFFEu};   // 1 .. -1
    case kXferBlez: return {0x80000000u, 0x80000000u};  // INT32_MIN .. 0
    case kXferBgtz: return {0xFFFFFFFFu, 0x7FFFFFFEu};  // 1 .. INT32_MAX
    case kXferBltz: return {0x80000000u, 0x7FFFFFFFu};  // INT32_MIN .. -1
    case kXferBgez: return {0, 0x7FFFFFFFu};            // 0 .. INT32_MAX
    default: return {0, 0xFFFFFFFFu};                   // J: every value
    }
}
}  // namespace

__attribute__((flatten)) WordEnd block_timed_load_word(CPUState* cpu, uint32_t address, uint32_t rt, uint32_t src_mask,
                                                       uint32_t* value) {
    const WordEnd end = *g_psx_ram_read_watch_active == 0 ? kWordRanQuiet : kWordRan;
    if (__builtin_expect(load_timing::ram_fast_load<4>(cpu, address, rt, src_mask, value), 1)) return end;
    *value = psx_cyc_load_word_slow(cpu, address, rt, src_mask);
    return kWordRan;
}

__attribute__((noinline)) void block_plain_word_after_load_traced(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc) {
    block_plain_word_after_load_as<true>(cpu, b, k, pc);
}

// block_load_narrow where the polled drive port's route does not take the load.
static __attribute__((noinline, flatten)) WordEnd block_load_narrow_timed(CPUState* cpu, const Block* b,
                                                                         uint32_t k, uint32_t pc) {
    const MicroOp& o = b->op[k];
    delayed_advance(cpu);
    const uint32_t rt = o.t;
    const uint32_t old = cpu->r[rt];
    if (block_marks) mark_executed(pc);
    const uint32_t address = cpu->r[o.s] + o.imm;
    const uint32_t op = op_of(b->word[k]);
    uint32_t v;
    WordEnd end = kWordRan;
    if (op & 1) {
        if (address & 1) {
            interp_exception(cpu, 4, address, pc);
            return kWordMoved;
        }
        end = block_ram_load<2>(cpu, address, rt, o.s, &v);
        if (op == 0x21) v = uint32_t(int32_t(int16_t(v)));
    } else {
        const uint8_t byte = psx_cyc_load_byte(cpu, address, rt, 1u << o.s);
        v = op == 0x20 ? uint32_t(int32_t(int8_t(byte))) : byte;
    }
    if (rt != 0) block_load_lands(cpu, rt, old, v);
    return end;
}

WordEnd block_load_narrow(CPUState* cpu, const Block* b, uint32_t k, uint32_t pc) {
    const MicroOp& o = b->op[k];
    const uint32_t op = op_of(b->word[k]);
    // A byte load of a polled drive port with no delayed load to advance and no executed mark to
    // place: nothing but the load writes the CPU's registers, and its value is delayed a word. It
    // runs quietly: the port's read changes the drive alone, and a device service it brings moves
    // the device generation.
    if ((op & 1) == 0 && (cpu->interp_delayed_reg | uint32_t(block_marks)) == 0) {
        const uint32_t address = cpu->r[o.s] + o.imm;
        const uint32_t rt = o.t;
        if (load_timing::polled_drive_begin<true>(cpu, address, rt, o.s)) {
            const uint8_t byte = load_timing::polled_drive_read(address);
            if (rt != 0) {
                cpu->interp_delayed_reg = rt;
                cpu->interp_delayed_value = op == 0x20 ? uint32_t(int32_t(int8_t(byte))) : byte;
                cpu->interp_delayed_pending = 0;
            }
            return kWordRanQuiet;
        }
    }
    return block_load_narrow_timed(cpu, b, k, pc);
}

bool block_ws_quiet_with(const InterpWsHooks* h, const Block* b) {
    if (((b->ws_kinds[0] & h->auto_kinds[0]) | (b->ws_kinds[1] & h->auto_kinds[1])) != 0) return false;
    const uint32_t p = b->pc & 0x1FFFFFFFu;
    // The block's words lie wholly before or after the sites' range.
    if ((b->ws_kinds[0] | b->ws_kinds[1]) == 0 || p + 4 * b->words <= h->site_lo ||
        (p >= h->site_lo && p - h->site_lo > h->site_span)) {
        b->ws_quiet_serial = g_interp_ws_serial;
        return true;
    }
    for (uint32_t k = 0; k < b->words; ++k) {
        if ((b->d[k].info.flags & kWsHook) && ws_wanted(h, b->pc + 4 * k, b->d[k].kind)) return false;
    }
    b->ws_quiet_serial = g_interp_ws_serial;
    return true;
}

void block_cache_resize() {
    for (Block& b : block_cache) b.pc = 0;
    ++block_builds;
    block_cache_ram_size = g_psx_ram_size;
}

// Words from p to the end of its page, or in the kernel area to the next end of a kernel patch
// range, where the loop may hand the run over to translated code: a block stops short of either.
static uint32_t fall_through_words(uint32_t p) {
    uint32_t end = (p & ~0xFFFu) + 0x1000u;
    if (p < kKernelEnd) {
        for (uint32_t r = 0; psx_bios_kernel_patch_ranges != nullptr && r < psx_bios_kernel_patch_range_count; ++r) {
            const uint32_t range_end = psx_bios_kernel_patch_ranges[r].end;
            if (range_end > p && range_end < end) end = range_end;
        }
    }
    return (end - p) / 4;
}

const Block* block_build(uint32_t pc) {
    const uint32_t p = pc & 0x1FFFFFFFu;
    const uint8_t* host = block_host(pc);
    if ((pc & 3) != 0 || host == nullptr) return nullptr;
    const uint32_t page_words = fall_through_words(p);
    const uint32_t limit = page_words < kBlockMaxWords ? page_words : kBlockMaxWords;
    // In the BIOS ROM, whose words carry no executed marks, a transfer's slot may be the next page's
    // first word, as the single step fetches it.
    const uint32_t slot_limit =
        p >= 0x1FC00000u && limit < kBlockMaxWords && p + 4 * limit < 0x1FC80000u ? limit + 1 : limit;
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
            transfer = n + 1 < slot_limit && block_holds(word_at(n + 1)) && !is_control_transfer(word_at(n + 1));
            break;
        }
        ++n;
    }
    // A block without a transfer falls through to its next word, which must be on its own page and
    // short of a patch range's end: the loop checks where a word falls through to.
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
    b.ws_kinds[0] = b.ws_kinds[1] = 0;
    for (uint32_t k = 0; k < n; ++k) {
        b.word[k] = word_at(k);
        b.d[k] = decode(b.word[k]);
        if (b.d[k].info.flags & kWsHook) b.ws_kinds[b.d[k].kind >> 6] |= uint64_t(1) << (b.d[k].kind & 63);
        b.op[k] = micro_op(b.word[k]);
        b.named[k] = named_registers(b.d[k]);
        const uint32_t op = op_of(b.word[k]);
        b.store_width[k] = op == 0x28 ? 1 : op == 0x29 ? 2 : op == 0x2B ? 4 : 0;
        if (accesses(b.d[k].word)) b.access |= 1u << k;
        // SB, SH, SWL, SW, SWR, SWC2.
        if ((op >= 0x28 && op <= 0x2E) || op == 0x3A) b.stores |= 1u << k;
    }
    uint32_t run = 0;
    for (uint32_t k = body; k-- > 0;) {
        run = b.op[k].kind != kMicroNone ? run + 1 : 0;
        b.plain[k] = uint8_t(run);
    }
    const uint8_t xfer = transfer ? transfer_kind(b.word[body]) : uint8_t(kXferNone);
    b.xfer = transfer && b.op[body + 1].kind != kMicroNone ? xfer : uint8_t(kXferNone);
    const bool access_slot = transfer && (b.store_width[body + 1] != 0 || block_load_op(op_of(b.word[body + 1])));
    b.xfer_access = access_slot ? xfer : uint8_t(kXferNone);
    b.xfer_any = b.xfer | b.xfer_access;
    b.quiet_run = b.xfer_any == kXferNone || b.xfer_any == kXferJal ? kQuietClose
                  : b.access != 0                                 ? kQuietFlush
                                                                  : kQuietKeep;
    b.pure = b.xfer != kXferNone && b.xfer != kXferJal && (body == 0 || b.plain[0] == body);
    b.chain_quick = b.pure && b.xfer != kXferJr;
    const TakenRange taken = taken_range(b.xfer);
    b.taken_bias = taken.bias;
    b.taken_span = taken.span;
    b.xfer_rs = transfer ? uint8_t(rs_of(b.word[body])) : uint8_t(0);
    b.xfer_rt = transfer && (b.xfer == kXferBeq || b.xfer == kXferBne) ? uint8_t(rt_of(b.word[body])) : uint8_t(0);
    b.chains = b.xfer != kXferNone && b.xfer != kXferJal;
    for (uint32_t k = 0; k < body && b.chains; ++k)
        b.chains = b.plain[k] != 0 || b.store_width[k] != 0 ||
                   (op_of(b.word[k]) == 0x23 && k + 1 < body && b.plain[k + 1] != 0);
    b.target = 0;
    b.fetch_serial = 0;
    b.marked_at = ~uint64_t(0);
    b.ws_quiet_serial = 0;
    b.chain_serial = 0;
    b.chain_next[0] = b.chain_next[1] = nullptr;
    if (transfer) {
        const uint32_t at = pc + 4 * body;
        b.target = (op_of(b.word[body]) & 0x3E) == 0x02 ? ((at + 4) & 0xF0000000u) | ((b.word[body] & 0x03FFFFFFu) << 2)
                                                       : at + 4 + (simm_of(b.word[body]) << 2);
    }
    // The executed marks as mark_executed places them: words beyond the RAM size carry none.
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
    // Stores onto the words of a RAM block move the code store count.
    b.in_rom = p >= 0x00800000u;
    for (uint32_t k = 0; k < n && !b.in_rom; ++k) {
        const uint32_t q = (p + 4 * k) & g_psx_ram_mask;
        g_psx_code_words[q >> 7] |= 1u << ((q >> 2) & 31);
    }
    b.checked_serial = block_serial;
    b.checked_stores = g_psx_code_stores;
    b.checked_gen = g_psx_device_gen;
    b.pc = pc;
    return &b;
}

}  // namespace interp
