// Memory-card data-write watch: the first guest RAM store of the card byte read last.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

enum { CARD_DATA_WRITES_CAPACITY = 4096 };

struct CardDataWriteRecord {
    uint64_t seq;
    uint64_t cyc;
    uint32_t addr;
    uint32_t store_pc;
    uint32_t func;
    uint32_t value;
    uint16_t mc_state;
    uint8_t mc_idx;
    uint8_t width;
    uint8_t slot;
};
static_assert(offsetof(CardDataWriteRecord, mc_state) == 32);
static_assert(sizeof(CardDataWriteRecord) == 40);

// Watches value, replacing any armed watch. Arming registers the check with the memory bus and a
// hit or a reset removes it, so an idle watch costs the store path only its watch flag test.
void card_data_writes_arm(uint8_t value, uint16_t state, uint8_t index, uint8_t slot);
// Called after each RAM store; 1 when the store's low byte matched the armed byte (recorded,
// disarmed), else 0.
int card_data_writes_check(uint32_t address, uint32_t value, uint32_t width);
// Fills each non-null pointer; returns the number of valid records, min(sequence, 4096).
uint32_t card_data_writes_get(const CardDataWriteRecord** records, uint64_t* sequence, uint32_t* position);
void card_data_writes_reset(void);

}  // extern "C"
