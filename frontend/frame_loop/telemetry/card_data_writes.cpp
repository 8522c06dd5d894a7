// Memory-card data-write watch: a ring of 4,096 hits; the bus reaches the check only while armed.
#include "frontend/frame_loop/telemetry/card_data_writes.h"

#include <cstring>

#include "runtime/clock/clock.h"
#include "runtime/exec_state.h"
#include "runtime/memory/memory.h"

namespace {

struct Watch {
    uint8_t value;
    uint16_t state;
    uint8_t index;
    uint8_t slot;
    bool armed;
};

Watch s_watch;
CardDataWriteRecord s_ring[CARD_DATA_WRITES_CAPACITY];
uint32_t s_position = 0;
uint64_t s_sequence = 0;

void bus_check(uint32_t address, uint32_t value, uint32_t width) { card_data_writes_check(address, value, width); }

void disarm() {
    s_watch.armed = false;
    memory_set_card_write_check_hook(nullptr);
}

}  // namespace

extern "C" void card_data_writes_arm(uint8_t value, uint16_t state, uint8_t index, uint8_t slot) {
    s_watch = Watch{value, state, index, slot, true};
    memory_set_card_write_check_hook(bus_check);
}

extern "C" int card_data_writes_check(uint32_t address, uint32_t value, uint32_t width) {
    if (!s_watch.armed || uint8_t(value) != s_watch.value) return 0;
    CardDataWriteRecord& r = s_ring[s_position];
    r.seq = s_sequence;
    r.cyc = psx_get_cycle_count();
    r.addr = address;
    r.store_pc = g_debug_last_store_pc;
    r.func = g_debug_current_func_addr;
    r.value = value;
    r.mc_state = s_watch.state;
    r.mc_idx = s_watch.index;
    r.width = uint8_t(width);
    r.slot = s_watch.slot;
    s_position = (s_position + 1) % CARD_DATA_WRITES_CAPACITY;
    ++s_sequence;
    disarm();
    return 1;
}

extern "C" uint32_t card_data_writes_get(const CardDataWriteRecord** records, uint64_t* sequence, uint32_t* position) {
    if (records != nullptr) *records = s_ring;
    if (sequence != nullptr) *sequence = s_sequence;
    if (position != nullptr) *position = s_position;
    return s_sequence < CARD_DATA_WRITES_CAPACITY ? uint32_t(s_sequence) : uint32_t(CARD_DATA_WRITES_CAPACITY);
}

extern "C" void card_data_writes_reset(void) {
    std::memset(s_ring, 0, sizeof s_ring);
    s_position = 0;
    s_sequence = 0;
    disarm();
}
