// Card read summary: a table that fills once and then stops until a reset (not a ring).
#include "frontend/frame_loop/telemetry/card_read_summary.h"

#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"

namespace {

CardReadSummaryEntry s_entries[CARD_READ_SUMMARY_ENTRIES];
uint32_t s_count = 0;
uint64_t s_sequence = 0;

}  // namespace

extern "C" void card_read_summary_record(uint8_t slot, uint8_t command, uint16_t sector, uint8_t checksum,
                                         uint8_t data_index, const uint8_t* data) {
    if (s_count >= CARD_READ_SUMMARY_ENTRIES) return;
    CardReadSummaryEntry& e = s_entries[s_count++];
    e.seq = s_sequence++;
    e.cyc = psx_get_cycle_count();
    e.current_func = g_debug_current_func_addr;
    e.last_store_pc = g_debug_last_store_pc;
    e.sector = sector;
    e.slot = slot;
    e.cmd = command;
    e.checksum = checksum;
    e.data_idx = data_index;
    e.dest_ram = 0;
    if (data != nullptr) std::memcpy(e.data_peek, data, sizeof e.data_peek);
    else std::memset(e.data_peek, 0, sizeof e.data_peek);
}

extern "C" void card_read_summary_set_dest(uint32_t address) {
    if (s_count > 0) s_entries[s_count - 1].dest_ram = address;
}

extern "C" uint32_t card_read_summary_get(const CardReadSummaryEntry** entries) {
    if (entries != nullptr) *entries = s_entries;
    return s_count;
}

extern "C" void card_read_summary_reset(void) {
    std::memset(s_entries, 0, sizeof s_entries);
    s_count = 0;
    s_sequence = 0;
}
