// Frame loop services used below it: the frame counter and the card data-write check.
#pragma once

#include <cstdint>

extern "C" {

// Count of presented frames, raised once per vertical-blank present.
extern uint64_t s_frame_count;

// Called for every RAM store while armed; when the value's low byte equals the armed byte it
// records the write and disarms. Arming registers it with memory_set_card_write_check_hook and
// disarming clears the hook, so the memory bus keeps its direct store path while it is idle.
void card_data_writes_check(uint32_t address, uint32_t value, uint32_t width);

// Registers the frame counter with the memory bus.
void frame_loop_install_memory_hooks(void);

}  // extern "C"
