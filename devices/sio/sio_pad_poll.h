// The guest's reads of the pads: the filter a pad's answer to a read command passes through, and
// their count.
#pragma once

#include <cstdint>

extern "C" {

// Called at each read command to a pad with the exchange port, its buttons and 1 for a pad that is
// not digital; the pad answers the word it returns. Null: the buttons as they are.
void sio_set_pad_poll_filter(uint16_t (*filter)(int port, uint16_t buttons, int non_digital));
// The read commands (0x42) a connected pad or port device on either port has taken since the
// program started; it only counts up, so a change tells that the guest read a pad's buttons.
uint32_t sio_pad_read_count(void);

}  // extern "C"
