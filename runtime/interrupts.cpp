// Interrupt controller: I_STAT and I_MASK.
#include "runtime/interrupts.h"

extern "C" {
uint32_t i_stat = 0;
uint32_t i_mask = 0;
}
