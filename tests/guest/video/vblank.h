/* What vblank waits for and where it keeps its counters, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_VBLANK_H
#define PSXZORV_TESTS_GUEST_VBLANK_H

/* main returns once its handler has counted this many vertical blanks. */
#define VBLANK_TARGET 3u
/* Vertical blanks counted by the handler, then the main loop's iterations. */
#define VBLANK_COUNT_ADDR GUEST_BUFFER_ADDR
#define VBLANK_SPINS_ADDR (GUEST_BUFFER_ADDR + 4)

#endif
