// Card read summary: the first 32 completed memory-card sector reads since the last reset.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { CARD_READ_SUMMARY_ENTRIES = 32 };

struct CardReadSummaryEntry {
    uint64_t seq;
    uint64_t cyc;
    uint32_t current_func;
    uint32_t last_store_pc;
    uint16_t sector;
    uint8_t slot;
    uint8_t cmd;
    uint8_t checksum;
    uint8_t data_idx;
    uint32_t dest_ram;
    uint8_t data_peek[16];
};
static_assert(offsetof(CardReadSummaryEntry, sector) == 24);
static_assert(offsetof(CardReadSummaryEntry, dest_ram) == 32);
static_assert(sizeof(CardReadSummaryEntry) == 56);

// Adds an entry while fewer than 32 are held; data may be null (the peek is then zeros).
void card_read_summary_record(uint8_t slot, uint8_t command, uint16_t sector, uint8_t checksum, uint8_t data_index,
                              const uint8_t* data);
// Stores the destination into the newest entry, if any.
void card_read_summary_set_dest(uint32_t address);
// Points at the table when entries is not null; returns the entry count.
uint32_t card_read_summary_get(const CardReadSummaryEntry** entries);
void card_read_summary_reset(void);

}  // extern "C"
