/* What frames runs for and where it keeps its counters, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_FRAMES_H
#define PSXZORV_TESTS_GUEST_FRAMES_H

/* main returns once its handler has counted this many vertical blanks. */
#define FRAMES_TARGET 12u
/* Vertical blanks counted by the handler, the running mix value, then the churned words. */
#define FRAMES_COUNT_ADDR GUEST_BUFFER_ADDR
#define FRAMES_MIX_ADDR (GUEST_BUFFER_ADDR + 4)
#define FRAMES_CHURN_ADDR (GUEST_BUFFER_ADDR + 0x100)
#define FRAMES_CHURN_WORDS 1024u

#endif
