/* padcard: polls the pad through the serial-port registers once per vertical blank, then writes
   one memory-card sector built from the last button word, as a game's pad and card drivers do. */
#include "guest.h"
#include "padcard.h"
#include "sio_registers.h"

#define PADS ((volatile unsigned int *)PADCARD_PADS_ADDR)

static int s_lost;

/* Sends a byte and returns the answer; all but the last byte of a command wait for the device's
   ACK interrupt and acknowledge it. */
static unsigned int exchange(unsigned int tx, int last) {
    int spins = 0;
    SIO_DATA = (unsigned char)tx;
    while (!(SIO_STAT & 2u)) {
        if (++spins > SPIN_LIMIT) { s_lost = 1; return 0xFFFFFFFFu; }
    }
    unsigned int rx = SIO_DATA;
    if (!last) {
        spins = 0;
        while (!(I_STAT & 0x80u)) {
            if (++spins > SPIN_LIMIT) { s_lost = 1; return 0xFFFFFFFFu; }
        }
        I_STAT = ~0x80u;
        SIO_CTRL = (unsigned short)(SIO_CTRL | 0x10u);
    }
    return rx;
}

static unsigned int poll_pad(void) {
    s_lost = 0;
    SIO_CTRL = SELECT_PORT1;
    exchange(0x01, 0);
    unsigned int id = exchange(0x42, 0);
    exchange(0x00, 0);
    unsigned int low = exchange(0x00, 0);
    unsigned int high = exchange(0x00, 1);
    SIO_CTRL = 0;
    return s_lost ? 0xFFFFFFFFu : (id << 16 | high << 8 | low);
}

static unsigned int save_sector(unsigned int low) {
    unsigned int sum = (PADCARD_SECTOR >> 8) ^ (PADCARD_SECTOR & 0xFFu);
    SIO_CTRL = SELECT_PORT1;
    exchange(0x81, 0);
    *(volatile unsigned int *)PADCARD_FLAG_ADDR = exchange('W', 0);
    exchange(0x00, 0);
    exchange(0x00, 0);
    exchange(PADCARD_SECTOR >> 8, 0);
    exchange(PADCARD_SECTOR & 0xFFu, 0);
    for (unsigned int i = 0; i < 128; ++i) {
        unsigned int b = PADCARD_DATA(low, i);
        sum ^= b;
        exchange(b, 0);
    }
    exchange(sum, 0);
    exchange(0x00, 0);
    exchange(0x00, 0);
    unsigned int end = exchange(0x00, 1);
    SIO_CTRL = 0;
    return end;
}

int main(void) {
    unsigned int pad = 0xFFFFFFFFu;
    I_STAT = 0;
    I_MASK = 0x81; /* vertical blank and serial port; interrupts stay off in SR */
    for (unsigned int frame = 0; frame < PADCARD_FRAMES; ++frame) {
        while (!(I_STAT & 1u)) {}
        I_STAT = ~1u;
        pad = poll_pad();
        PADS[frame] = pad;
    }
    unsigned int end = save_sector(pad & 0xFFu);
    *(volatile unsigned int *)PADCARD_END_ADDR = end;
    I_MASK = 0;
    return (int)end;
}
