/* The pad of port 1 read through the serial-port registers by polling, for guest programs that
   poll it themselves: each byte's exchange waits for the ACK interrupt in I_STAT, and a wait that
   runs past its limit marks the poll lost. */
#ifndef PSXZORV_TESTS_GUEST_PAD_POLL_H
#define PSXZORV_TESTS_GUEST_PAD_POLL_H

#include "sio_registers.h"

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

#endif
