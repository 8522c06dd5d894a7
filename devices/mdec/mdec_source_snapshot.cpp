// The reference timing model's savestate tail: 913 bytes after the MDEC section's default fields,
// checked against the active model and applied with the failed flag cleared.
#include <cstring>

#include "devices/mdec/mdec_source.h"

static const uint8_t kTailTag[4] = {0x53, 0x4D, 0x46, 0x31};  // "SMF1"

void mdec_source_tail_write(PstWriter* w) {
    const MdecSourceState& m = *mdec_source_state();
    pst_w_bytes(w, kTailTag, 4);
    pst_w_i32(w, m.block_cost);
    for (uint32_t v : m.input_fifo) pst_w_i32(w, static_cast<int32_t>(v));
    for (uint32_t v : m.output_fifo) pst_w_i32(w, static_cast<int32_t>(v));
    for (uint32_t v : m.pixels) pst_w_i32(w, static_cast<int32_t>(v));
    const uint32_t fields[] = {m.input_read,         m.input_count,         m.output_read,
                               m.output_count,       m.command,             m.control,
                               m.phase,              m.command_active,      m.coefficient_position,
                               m.buffered_halfwords, m.block_index,         m.pixel_words_ready,
                               m.pixel_read_offset,  m.table_write_offset,  m.matrix_write_offset};
    for (uint32_t v : fields) pst_w_i32(w, static_cast<int32_t>(v));
    pst_w_i32(w, m.clock_balance);
    pst_w_i16(w, static_cast<int16_t>(m.remaining_words));
    for (uint16_t h : m.run_length) pst_w_i16(w, static_cast<int16_t>(h));
    pst_w_u8(w, m.row_counter);
    pst_w_u8(w, m.row_countdown);
    pst_w_u8(w, m.words_per_row);
    pst_w_i32(w, static_cast<int32_t>(m.failed));
    for (int16_t v : m.cr_block) pst_w_i16(w, v);
    for (int16_t v : m.cb_block) pst_w_i16(w, v);
}

int mdec_source_tail_valid(const uint8_t* t) {
    const MdecSourceState& m = *mdec_source_state();
    if (std::memcmp(t, kTailTag, 4) != 0) return 0;
    if (static_cast<int32_t>(pst_load_u32(t + 4)) != m.block_cost) return 0;
    const auto at = [t](uint32_t offset) { return pst_load_u32(t + offset); };
    const int32_t balance = static_cast<int32_t>(at(516));
    return at(456) <= 31 && at(460) <= 32 && at(464) <= 31 && at(468) <= 32 && at(480) <= 4 && at(484) <= 1 &&
                   at(488) <= 64 && at(492) <= 64 && at(496) <= 5 && at(500) <= 48 && at(504) <= 48 &&
                   at(508) <= 127 && at(512) <= 63 && balance >= -m.block_cost && balance <= MDEC_SOURCE_BALANCE_LIMIT &&
                   at(653) == 0
               ? 1
               : 0;
}

void mdec_source_tail_read(const uint8_t* t) {
    MdecSourceState& m = *mdec_source_state();
    MdecSourceState s = m;
    for (uint32_t i = 0; i < 32; ++i) s.input_fifo[i] = pst_load_u32(t + 8 + 4 * i);
    for (uint32_t i = 0; i < 32; ++i) s.output_fifo[i] = pst_load_u32(t + 136 + 4 * i);
    for (uint32_t i = 0; i < 48; ++i) s.pixels[i] = pst_load_u32(t + 264 + 4 * i);
    uint32_t* const fields[] = {&s.input_read,         &s.input_count,        &s.output_read,
                                &s.output_count,       &s.command,            &s.control,
                                &s.phase,              &s.command_active,     &s.coefficient_position,
                                &s.buffered_halfwords, &s.block_index,        &s.pixel_words_ready,
                                &s.pixel_read_offset,  &s.table_write_offset, &s.matrix_write_offset};
    for (uint32_t i = 0; i < 15; ++i) *fields[i] = pst_load_u32(t + 456 + 4 * i);
    s.clock_balance = static_cast<int32_t>(pst_load_u32(t + 516));
    s.remaining_words = pst_load_u16(t + 520);
    for (uint32_t i = 0; i < 64; ++i) s.run_length[i] = pst_load_u16(t + 522 + 2 * i);
    s.row_counter = t[650];
    s.row_countdown = t[651];
    s.words_per_row = t[652];
    s.failed = 0;
    for (uint32_t i = 0; i < 64; ++i) s.cr_block[i] = static_cast<int16_t>(pst_load_u16(t + 657 + 2 * i));
    for (uint32_t i = 0; i < 64; ++i) s.cb_block[i] = static_cast<int16_t>(pst_load_u16(t + 785 + 2 * i));
    m = s;
}
