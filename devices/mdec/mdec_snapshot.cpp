// MDEC savestate section: writer, validation, buffer preparation and restore.
#include "devices/mdec/mdec_snapshot.h"

#include <cstdlib>
#include <cstring>

#include "devices/mdec/mdec_source.h"
#include "devices/mdec/mdec_state.h"
#include "runtime/clock/clock.h"
#include "runtime/pst_writer.h"

namespace {

constexpr uint32_t kMaxHalfwords = 0x400000;
constexpr uint32_t kMaxOutput = 0x800000;
constexpr uint64_t kNoAge = ~uint64_t(0);
constexpr uint64_t kNoColourDecode = static_cast<uint64_t>(-1000);
// A version-1 writer stored this age when no colour decode had happened.
constexpr uint64_t kVersionOneNoAge = 1000;

uint64_t section_bytes(uint32_t halfwords, uint32_t output) {
    return MDEC_SNAPSHOT_FIXED_BYTES + 2 * uint64_t(halfwords) + output;
}

// The reference model's tail follows the default decoder's bytes only while the model runs.
uint32_t tail_bytes(void) { return mdec_source_active() ? uint32_t{MDEC_SOURCE_TAIL_BYTES} : 0; }

// Checks the fixed part and every count, cursor and index against what the MDEC can hold.
bool valid(const uint8_t* p, uint32_t size) {
    if (p == nullptr || size < MDEC_SNAPSHOT_FIXED_BYTES) return false;
    const uint32_t version = pst_load_u32(p);
    const uint32_t expected = pst_load_u32(p + 8);
    const uint32_t output_pos = pst_load_u32(p + 48);
    const uint32_t n = pst_load_u32(p + 324);
    const uint32_t l = pst_load_u32(p + 328);
    const uint32_t count_cleared = pst_load_u32(p + 52);
    if (!((version == 1 || version == MDEC_SNAPSHOT_VERSION) && count_cleared <= 1 && n <= kMaxHalfwords &&
          expected <= kMaxHalfwords && l <= kMaxOutput && output_pos <= l && p[62] <= 3 && p[63] <= 5 &&
          section_bytes(n, l) <= size)) {
        return false;
    }
    // Under the model the rest is exactly its tail: a section written without the model is refused.
    if (!mdec_source_active()) return true;
    return size - section_bytes(n, l) == MDEC_SOURCE_TAIL_BYTES && mdec_source_tail_valid(p + section_bytes(n, l));
}

// Grows a buffer by doubling from its capacity (or `first`) until it holds `needed` units.
bool grow(void** buffer, uint32_t* capacity, uint32_t needed, uint32_t first, size_t unit) {
    if (needed <= *capacity) return true;
    uint64_t c = *capacity != 0 ? *capacity : first;
    while (c < needed) c *= 2;
    void* grown = std::realloc(*buffer, size_t(c) * unit);
    if (grown == nullptr) return false;
    *buffer = grown;
    *capacity = static_cast<uint32_t>(c);
    return true;
}

// At least one unit each; under the model, whose decoding needs neither buffer, empty ones are left.
bool prepare_buffers(MdecState* s, uint32_t expected, uint32_t n, uint32_t l) {
    const uint32_t halfwords = expected > n ? expected : n;
    const uint32_t least = mdec_source_active() ? 0 : 1;
    void* input = s->input;
    void* output = s->output;
    const bool ok = grow(&input, &s->input_capacity, halfwords > least ? halfwords : least, 256, sizeof(uint16_t)) &&
                    grow(&output, &s->output_capacity, l > least ? l : least, 4096, 1);
    s->input = static_cast<uint16_t*>(input);
    s->output = static_cast<uint8_t*>(output);
    return ok;
}

}  // namespace

extern "C" uint32_t mdec_snapshot_bytes(void) {
    const MdecState* s = mdec_state();
    const uint64_t bytes = section_bytes(s->input_count, s->output_size) + tail_bytes();
    return bytes > UINT32_MAX ? 0 : static_cast<uint32_t>(bytes);
}

extern "C" void mdec_snapshot_write(uint8_t* buffer) {
    const uint32_t size = mdec_snapshot_bytes();
    if (buffer == nullptr || size == 0) return;
    const MdecState* s = mdec_state();
    const MdecProgress& g = s->progress;
    const uint32_t words[] = {MDEC_SNAPSHOT_VERSION, s->command,        s->expected_halfwords, g.last_status,
                              g.decode_macroblocks,  g.decode_blocks,    g.decode_stop_reason,  g.decode_input_pos,
                              g.decode_input_end,    g.dma_in_words,     g.dma_out_words,       g.dma_read_underflows,
                              s->output_pos,         s->count_cleared,   0};
    static_assert(sizeof words == 60, "the word fields end at offset 60");
    for (uint32_t i = 0; i < 15; ++i) pst_store_u32(buffer + 4 * i, words[i]);
    const uint8_t bytes[] = {s->output_bit15, s->output_signed, s->output_depth, s->current_block,
                             s->busy,         s->input_full,    s->enable_dma_in, s->enable_dma_out};
    std::memcpy(buffer + 60, bytes, 8);
    std::memcpy(buffer + 68, s->luma_table, 64);
    std::memcpy(buffer + 132, s->chroma_table, 64);
    for (int i = 0; i < 64; ++i) pst_store_u16(buffer + 196 + 2 * i, static_cast<uint16_t>(s->idct_matrix[i]));
    pst_store_u32(buffer + 324, s->input_count);
    pst_store_u32(buffer + 328, s->output_size);
    const uint64_t last = mdec_last_color_decode_cycle;
    pst_store_u64(buffer + 332, last > psx_cycle_count ? kNoAge : psx_cycle_count - last);
    uint8_t* at = buffer + MDEC_SNAPSHOT_FIXED_BYTES;
    for (uint32_t i = 0; i < s->input_count; ++i, at += 2) pst_store_u16(at, s->input[i]);
    if (s->output_size > 0) std::memcpy(at, s->output, s->output_size);
    if (tail_bytes() == 0) return;
    at += s->output_size;
    PstWriter w{at, at + MDEC_SOURCE_TAIL_BYTES, 0};
    mdec_source_tail_write(&w);
}

extern "C" int mdec_snapshot_validate(const uint8_t* section, uint32_t size) { return valid(section, size) ? 1 : 0; }

extern "C" int mdec_snapshot_prepare(const uint8_t* section, uint32_t size) {
    if (!valid(section, size)) return 0;
    return prepare_buffers(mdec_state(), pst_load_u32(section + 8), pst_load_u32(section + 324),
                           pst_load_u32(section + 328))
               ? 1
               : 0;
}

extern "C" int mdec_snapshot_read(const uint8_t* p, uint32_t size) {
    if (!mdec_snapshot_prepare(p, size)) return 0;
    MdecState* live = mdec_state();
    MdecState s = *live;
    MdecProgress& g = s.progress;
    s.command = pst_load_u32(p + 4);
    s.expected_halfwords = pst_load_u32(p + 8);
    uint32_t* const progress[] = {&g.last_status,      &g.decode_macroblocks, &g.decode_blocks, &g.decode_stop_reason,
                                  &g.decode_input_pos, &g.decode_input_end,   &g.dma_in_words,  &g.dma_out_words,
                                  &g.dma_read_underflows};
    for (uint32_t i = 0; i < 9; ++i) *progress[i] = pst_load_u32(p + 12 + 4 * i);
    s.output_pos = pst_load_u32(p + 48);
    s.output_bit15 = p[60];
    s.output_signed = p[61];
    s.output_depth = p[62];
    s.current_block = p[63];
    s.busy = p[64];
    s.input_full = p[65];
    s.enable_dma_in = p[66];
    s.enable_dma_out = p[67];
    // Word 52 was written 0 before it held the flag: older states read as after a command, as they did.
    s.count_cleared = static_cast<uint8_t>(pst_load_u32(p + 52));
    std::memcpy(s.luma_table, p + 68, 64);
    std::memcpy(s.chroma_table, p + 132, 64);
    for (int i = 0; i < 64; ++i) s.idct_matrix[i] = static_cast<int16_t>(pst_load_u16(p + 196 + 2 * i));
    s.input_count = pst_load_u32(p + 324);
    s.output_size = pst_load_u32(p + 328);
    const uint8_t* at = p + MDEC_SNAPSHOT_FIXED_BYTES;
    for (uint32_t i = 0; i < s.input_count; ++i, at += 2) s.input[i] = pst_load_u16(at);
    if (s.output_size > 0) std::memcpy(s.output, at, s.output_size);
    if (mdec_source_active()) mdec_source_tail_read(at + s.output_size);
    *live = s;

    const uint64_t age = pst_load_u64(p + 332);
    const bool none = age == kNoAge || (pst_load_u32(p) == 1 && age == kVersionOneNoAge) || age > psx_cycle_count;
    mdec_last_color_decode_cycle = none ? kNoColourDecode : psx_cycle_count - age;
    return 1;
}
