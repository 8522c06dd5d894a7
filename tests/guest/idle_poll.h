/* Where idle_poll keeps its counters, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_IDLE_POLL_H
#define PSXZORV_TESTS_GUEST_IDLE_POLL_H

/* Vertical blanks counted by the handler. */
#define IDLE_COUNT_ADDR GUEST_BUFFER_ADDR
/* What the countdown loops left in their register: the one the interrupt ended, the one that ran out. */
#define IDLE_LEFT_ADDR (GUEST_BUFFER_ADDR + 4)
#define IDLE_RAN_OUT_ADDR (GUEST_BUFFER_ADDR + 8)
/* Passes of the countdown loop that an interrupt ends (more than a frame holds), and of the one that runs out. */
#define IDLE_LONG_PASSES 200000u
#define IDLE_SHORT_PASSES 40u

#endif
