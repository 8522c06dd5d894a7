/* ovlcall: reads a small overlay function from its disc into RAM and calls it in a loop; halfway it
   rewrites the overlay's first word with another instruction of the same effect, then calls it
   again, and finally spins with the sum of the results in RAM. It holds twice on the way, once in
   each half, until the host lets it go on. */
#include "cdfile.h"
#include "guest.h"
#include "overlay_load.h"
#include "ovlcall.h"

#define I_STAT (*(volatile unsigned int *)0x1F801070)
#define I_MASK (*(volatile unsigned int *)0x1F801074)
#define WORD(addr) (*(volatile unsigned int *)(addr))
#define BYTE(addr) (*(volatile unsigned char *)(addr))

typedef unsigned int (*OverlayFn)(unsigned int);

/* Before call `at` of a hold point: waits for vertical blanks until the host lets hold `number` go. */
static void hold(int at, unsigned int number) {
    WORD(OVLCALL_HELD_ADDR) = (unsigned int)at;
    while (BYTE(OVLCALL_GO_ADDR) < number) cdfile_vblank();
}

static unsigned int call_many(int from, int to, unsigned int sum) {
    OverlayFn fn = (OverlayFn)OVLCALL_CODE_ADDR;
    int i;
    for (i = from; i < to; ++i) {
        if (i == OVLCALL_HOLD1) hold(i, 1);
        if (i == OVLCALL_HOLD2) hold(i, 2);
        sum += fn((unsigned int)i);
        WORD(OVLCALL_COUNT_ADDR) = (unsigned int)(i + 1);
    }
    return sum;
}

int main(void) {
    unsigned int sum, failed;
    WORD(OVLCALL_PHASE_ADDR) = 0;
    WORD(OVLCALL_HELD_ADDR) = 0;
    BYTE(OVLCALL_GO_ADDR) = 0;
    /* The BIOS leaves interrupts on; the disc is read waiting on I_STAT. */
    __asm__ volatile("mtc0 $zero, $12");
    I_STAT = 0;
    I_MASK = 0x01;
    failed = load_overlay();
    if (failed != 0) {
        WORD(OVLCALL_PHASE_ADDR) = OVLCALL_READ_FAILED + failed;
        for (;;) {
        }
    }
    sum = call_many(0, OVLCALL_FIRST_CALLS, 0);
    WORD(OVLCALL_CODE_ADDR) = OVLCALL_WORD0_AFTER;
    sum = call_many(OVLCALL_FIRST_CALLS, OVLCALL_CALLS, sum);
    WORD(OVLCALL_SUM_ADDR) = sum;
    WORD(OVLCALL_PHASE_ADDR) = OVLCALL_DONE;
    for (;;) {
    }
    return 0;
}
