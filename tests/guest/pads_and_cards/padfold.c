/* padfold: polls the pad through the serial-port registers once per vertical blank, forever,
   and folds every button word into RAM. */
#include "guest.h"
#include "padfold.h"

#define SIO_DATA (*(volatile unsigned char *)0x1F801040)
#define SIO_STAT (*(volatile unsigned short *)0x1F801044)
#define SIO_CTRL (*(volatile unsigned short *)0x1F80104A)
#define I_STAT (*(volatile unsigned int *)0x1F801070)
#define I_MASK (*(volatile unsigned int *)0x1F801074)
#define WORD(addr) (*(volatile unsigned int *)(addr))
#define SELECT_PORT1 0x1003u /* TX enable, select, ACK interrupt enable */
#define SPIN_LIMIT 200000

static int s_lost;

/* Sends a byte and returns the answer; all but the last byte wait for the ACK interrupt. */
static unsigned int exchange(unsigned int tx, int last) {
    int spins = 0;
    SIO_DATA = (unsigned char)tx;
    while (!(SIO_STAT & 2u)) {
        if (++spins > SPIN_LIMIT) { s_lost = 1; return 0xFFu; }
    }
    unsigned int rx = SIO_DATA;
    if (!last) {
        spins = 0;
        while (!(I_STAT & 0x80u)) {
            if (++spins > SPIN_LIMIT) { s_lost = 1; return 0xFFu; }
        }
        I_STAT = ~0x80u;
        SIO_CTRL = (unsigned short)(SIO_CTRL | 0x10u);
    }
    return rx;
}

static unsigned int poll_buttons(void) {
    s_lost = 0;
    SIO_CTRL = SELECT_PORT1;
    exchange(0x01, 0);
    exchange(0x42, 0);
    exchange(0x00, 0);
    unsigned int low = exchange(0x00, 0);
    unsigned int high = exchange(0x00, 1);
    SIO_CTRL = 0;
    return s_lost ? 0xFFFFu : (high << 8 | low);
}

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
