/* ovlloop: reads ovlcall's overlay function from its disc into RAM and calls it without end, a
   batch of calls per vertical blank, checking every result. */
#include "cdfile.h"
#include "guest.h"
#include "overlay_load.h"
#include "ovlloop.h"

#define I_STAT (*(volatile unsigned int *)0x1F801070)
#define I_MASK (*(volatile unsigned int *)0x1F801074)
#define WORD(addr) (*(volatile unsigned int *)(addr))

typedef unsigned int (*OverlayFn)(unsigned int);

int main(void) {
    OverlayFn fn = (OverlayFn)OVLCALL_CODE_ADDR;
    unsigned int failed, n = 0, i;
    WORD(OVLLOOP_COUNT_ADDR) = 0;
    WORD(OVLLOOP_WRONG_ADDR) = 0;
    WORD(OVLLOOP_PHASE_ADDR) = 0;
    /* The BIOS leaves interrupts on; the disc is read waiting on I_STAT. */
    __asm__ volatile("mtc0 $zero, $12");
    I_STAT = 0;
    I_MASK = 0x01;
    failed = load_overlay();
    if (failed != 0) {
        WORD(OVLLOOP_PHASE_ADDR) = OVLCALL_READ_FAILED + failed;
        for (;;) {
        }
    }
    WORD(OVLLOOP_PHASE_ADDR) = OVLLOOP_RUNNING;
    for (;;) {
        for (i = 0; i < OVLLOOP_CALLS_PER_FRAME; ++i, ++n) {
            if (fn(n) != n + 1) WORD(OVLLOOP_WRONG_ADDR) += 1;
            WORD(OVLLOOP_COUNT_ADDR) = n + 1;
        }
        cdfile_vblank();
    }
    return 0;
}
