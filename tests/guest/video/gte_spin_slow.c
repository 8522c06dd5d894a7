/* gte_spin_slow: gte_spin flipping its display every fourth vertical blank, 15 frames a second. */
#define SPIN_VBLANKS_PER_FRAME 4
#include "gte_spin.c"
