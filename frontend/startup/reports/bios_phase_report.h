// BIOS phase report: one line telling where interpreted dispatches fell before the game started.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One entry of an interpreter per-address table, as far as this report reads it.
struct BiosPhaseEntry {
    uint32_t pc;
    uint64_t hits;
};

struct BiosPhaseStats {
    uint64_t hits[4];
    uint32_t pcs[4];
    uint32_t lowest[4];
    uint32_t highest[4];
};

// 0 kernel (below 0x10000), 1 shell (0x30000-0x5AFFF), 2 shell_tail (0x5B000-0x97FEF), 3 other.
int bios_phase_place(uint32_t address);
void bios_phase_count_table(const BiosPhaseEntry* table, size_t count, BiosPhaseStats* stats);
// Formats the line; -1 (buffer emptied) when it does not fit or there is no buffer.
int bios_phase_format(char* buffer, size_t size, const char* end_name, uint64_t frame, const BiosPhaseStats* stats);
uint32_t bios_phase_report_lines(void);
// Hooks the game-entry latch and the exit; later calls do nothing.
void bios_phase_report_install(void);

}  // extern "C"
