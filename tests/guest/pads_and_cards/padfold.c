/* padfold: polls the pad through the serial-port registers once per vertical blank, forever,
   and folds every button word into RAM. */
#include "guest.h"
#include "pad_poll.h"
#include "padfold.h"

#define WORD(addr) (*(volatile unsigned int *)(addr))

int main(void) {
    /* The BIOS leaves interrupts on; this program waits on I_STAT itself. */
    __asm__ volatile("mtc0 $zero, $12");
    I_STAT = 0;
    I_MASK = 0x81; /* vertical blank and serial port, polled */
    WORD(PADFOLD_POLLS_ADDR) = 0;
    WORD(PADFOLD_FOLD_ADDR) = 0x811C9DC5u;
    WORD(PADFOLD_MAGIC_ADDR) = PADFOLD_MAGIC;
    for (;;) {
        while (!(I_STAT & 1u)) {}
        I_STAT = ~1u;
        unsigned int buttons = poll_buttons();
        unsigned int polls = WORD(PADFOLD_POLLS_ADDR);
        unsigned int fold = WORD(PADFOLD_FOLD_ADDR);
        fold = (fold ^ (buttons & 0xFFu)) * 16777619u;
        fold = (fold ^ (buttons >> 8 & 0xFFu)) * 16777619u;
        WORD(PADFOLD_FOLD_ADDR) = fold;
        if (polls < PADFOLD_HISTORY) {
            *(volatile unsigned short *)(PADFOLD_HISTORY_ADDR + polls * 2) = (unsigned short)buttons;
        }
        WORD(PADFOLD_POLLS_ADDR) = polls + 1;
    }
    return 0;
}
