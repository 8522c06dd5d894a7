/* cardlist: lists the saves of Memory Card 1 by reading its directory frames through the serial
   port, as a game's card driver does, and prints them with the BIOS's printf. Built as cardsave
   (CARDLIST_WRITE), it first writes one save onto an empty card: its block, then its directory
   frame. */
#include "cardlist.h"
#include "guest.h"
#include "sio_registers.h"

int bios_printf(const char *format, ...);

static int s_lost;

/* Sends a byte and returns the answer; all but the last byte of a command wait for the card's ACK. */
static unsigned int exchange(unsigned int tx, int last) {
    int spins = 0;
    SIO_DATA = (unsigned char)tx;
    while (!(SIO_STAT & 2u)) {
        if (++spins > SPIN_LIMIT) { s_lost = 1; return 0; }
    }
    unsigned int rx = SIO_DATA;
    if (!last) {
        spins = 0;
        while (!(I_STAT & 0x80u)) {
            if (++spins > SPIN_LIMIT) { s_lost = 1; return 0; }
        }
        I_STAT = ~0x80u;
        SIO_CTRL = (unsigned short)(SIO_CTRL | 0x10u);
    }
    return rx;
}

/* 1 when the sector was read whole and its checksum holds. */
static int read_sector(unsigned int sector, unsigned char *out) {
    s_lost = 0;
    SIO_CTRL = SELECT_PORT1;
    exchange(0x81, 0);
    exchange('R', 0);
    exchange(0x00, 0);
    exchange(0x00, 0);
    exchange(sector >> 8, 0);
    exchange(sector & 0xFFu, 0);
    exchange(0x00, 0); /* command acknowledge 1 */
    exchange(0x00, 0); /* command acknowledge 2 */
    unsigned int sum = exchange(0x00, 0);
    sum ^= exchange(0x00, 0);
    for (unsigned int i = 0; i < 128; ++i) {
        out[i] = (unsigned char)exchange(0x00, 0);
        sum ^= out[i];
    }
    unsigned int check = exchange(0x00, 0);
    unsigned int end = exchange(0x00, 1);
    SIO_CTRL = 0;
    return !s_lost && check == (sum & 0xFFu) && end == 'G';
}

#ifdef CARDLIST_WRITE
static int write_sector(unsigned int sector, const unsigned char *in) {
    s_lost = 0;
    unsigned int sum = (sector >> 8) ^ (sector & 0xFFu);
    SIO_CTRL = SELECT_PORT1;
    exchange(0x81, 0);
    exchange('W', 0);
    exchange(0x00, 0);
    exchange(0x00, 0);
    exchange(sector >> 8, 0);
    exchange(sector & 0xFFu, 0);
    for (unsigned int i = 0; i < 128; ++i) {
        sum ^= in[i];
        exchange(in[i], 0);
    }
    exchange(sum & 0xFFu, 0);
    exchange(0x00, 0); /* acknowledge 1 */
    exchange(0x00, 0); /* acknowledge 2 */
    unsigned int end = exchange(0x00, 1);
    SIO_CTRL = 0;
    return !s_lost && end == 'G';
}

static void put_text(unsigned char *to, const char *text) {
    while (*text) *to++ = (unsigned char)*text++;
}

/* One block at block 1: the block's 64 sectors with the save header, then the directory frame. */
static int write_save(unsigned char *frame) {
    unsigned char sector[128];
    for (unsigned int s = 0; s < 64; ++s) {
        for (unsigned int i = 0; i < 128; ++i) sector[i] = 0;
        if (s == 0) {
            sector[0] = 'S';
            sector[1] = 'C';
            sector[2] = 0x11; /* one icon frame */
            sector[3] = 1;    /* one block */
            put_text(sector + 4, CARDSAVE_TITLE);
            sector[0x62] = 0x1F; /* colour 1: red */
        } else if (s == 1) {
            sector[0] = 0x11; /* the icon's first two pixels in colour 1 */
        }
        if (!write_sector(64 + s, sector)) return 0;
    }
    for (unsigned int i = 0; i < 128; ++i) frame[i] = 0;
    frame[0] = 0x51;
    frame[5] = 0x20; /* 8,192 bytes */
    frame[8] = 0xFF;
    frame[9] = 0xFF;
    put_text(frame + 10, CARDSAVE_NAME);
    unsigned char x = 0;
    for (unsigned int i = 0; i < 127; ++i) x ^= frame[i];
    frame[127] = x;
    return write_sector(1, frame);
}
#endif

int main(void) {
    /* The directory frames are all read first: the BIOS's printf takes the serial port's interrupt
       when the interrupts are on, so nothing is printed while the card is being read. */
    static unsigned char frames[15][128];
    int saves = 0;
    I_STAT = 0;
    I_MASK = 0x80; /* serial port; interrupts stay off in SR */
    for (unsigned int n = 1; n <= 15; ++n) {
        if (!read_sector(n, frames[n - 1])) {
            saves = -1;
            break;
        }
    }
#ifdef CARDLIST_WRITE
    int empty = saves == 0;
    for (unsigned int n = 0; n < 15; ++n) empty = empty && frames[n][0] != 0x51;
    int wrote = empty ? write_save(frames[0]) : 0;
#endif
    I_MASK = 0;
#ifdef CARDLIST_WRITE
    if (empty) bios_printf(wrote ? "cardlist: wrote %s\n" : "cardlist: could not write %s\n", CARDSAVE_NAME);
#endif
    if (saves < 0) {
        bios_printf("cardlist: the card does not answer\n");
    } else {
        for (unsigned int n = 0; n < 15; ++n) {
            if (frames[n][0] != 0x51) continue;
            frames[n][30] = 0;
            bios_printf("cardlist: save %s\n", (const char *)(frames[n] + 10));
            ++saves;
        }
        bios_printf("cardlist: %d saves\n", saves);
    }
    bios_printf(CARDLIST_DONE "\n");
    return saves;
}
