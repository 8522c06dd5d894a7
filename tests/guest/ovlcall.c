/* ovlcall: copies a small overlay function into RAM and calls it in a loop; halfway it rewrites the
   overlay's first word with another instruction of the same effect, then calls it again, and
   finally spins with the sum of the results in RAM. */
#include "guest.h"
#include "ovlcall.h"

#define WORD(addr) (*(volatile unsigned int *)(addr))

typedef unsigned int (*OverlayFn)(unsigned int);

static unsigned int call_many(int from, int to, unsigned int sum) {
    OverlayFn fn = (OverlayFn)OVLCALL_CODE_ADDR;
    int i;
    for (i = from; i < to; ++i) {
        sum += fn((unsigned int)i);
        WORD(OVLCALL_COUNT_ADDR) = (unsigned int)(i + 1);
    }
    return sum;
}

int main(void) {
    unsigned int sum;
    WORD(OVLCALL_PHASE_ADDR) = 0;
    WORD(OVLCALL_CODE_ADDR + 0) = OVLCALL_WORD0;
    WORD(OVLCALL_CODE_ADDR + 4) = OVLCALL_WORD1;
    WORD(OVLCALL_CODE_ADDR + 8) = OVLCALL_WORD2;
    sum = call_many(0, OVLCALL_FIRST_CALLS, 0);
    WORD(OVLCALL_CODE_ADDR) = OVLCALL_WORD0_AFTER;
    sum = call_many(OVLCALL_FIRST_CALLS, OVLCALL_CALLS, sum);
    WORD(OVLCALL_SUM_ADDR) = sum;
    WORD(OVLCALL_PHASE_ADDR) = OVLCALL_DONE;
    for (;;) {
    }
    return 0;
}
