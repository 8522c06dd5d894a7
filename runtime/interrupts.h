// Interrupt controller: I_STAT and I_MASK.
#pragma once

#include <cstdint>

extern "C" {

extern uint32_t i_stat;
extern uint32_t i_mask;

}  // extern "C"
