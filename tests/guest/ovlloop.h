/* What ovlloop keeps in RAM, shared with the host test that compiles its overlay while it runs. */
#ifndef PSXZORV_TESTS_GUEST_OVLLOOP_H
#define PSXZORV_TESTS_GUEST_OVLLOOP_H

/* The overlay is ovlcall's ("addiu v0, a0, 1; jr ra; nop" from OVLCALL_FILE at OVLCALL_CODE_ADDR). */
#include "ovlcall.h"

/* Calls made so far, calls whose result was not the argument plus one, and OVLLOOP_RUNNING once the
   overlay is in place (OVLCALL_READ_FAILED + the failing step when it could not be read). */
#define OVLLOOP_COUNT_ADDR (GUEST_BUFFER_ADDR + 0x00)
#define OVLLOOP_WRONG_ADDR (GUEST_BUFFER_ADDR + 0x04)
#define OVLLOOP_PHASE_ADDR (GUEST_BUFFER_ADDR + 0x08)
#define OVLLOOP_RUNNING 0x52554E53u
/* Calls between two waits for the vertical blank. */
#define OVLLOOP_CALLS_PER_FRAME 64

#endif
