// Memory-card data-write watch, checked by the memory bus on RAM stores while armed.
#pragma once

#include <cstdint>

extern "C" {

// Called for every RAM store while armed; when the value's low byte equals the armed byte it
// records the write and disarms. Arming registers it with memory_set_card_write_check_hook and
// disarming clears the hook, so the memory bus keeps its direct store path while it is idle.
void card_data_writes_check(uint32_t address, uint32_t value, uint32_t width);

}  // extern "C"
