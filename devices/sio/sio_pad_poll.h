// The filter a pad's answer to a read command passes through.
#pragma once

#include <cstdint>

extern "C" {

// Called at each read command to a pad with the exchange port, its buttons and 1 for a pad that is
// not digital; the pad answers the word it returns. Null: the buttons as they are.
void sio_set_pad_poll_filter(uint16_t (*filter)(int port, uint16_t buttons, int non_digital));

}  // extern "C"
