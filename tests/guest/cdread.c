/* cdread: drives the CD-ROM controller the way a polling BIOS driver does (Init, Setmode,
   Setloc, ReadN, Pause), reading sectors through the data FIFO and then through DMA channel 3.
   main returns 0 when every answer had the expected interrupt kind, else the failing step. */
#include "cd_registers.h"
#include "cdread.h"
#include "guest.h"

static volatile unsigned char *const log_bytes = (volatile unsigned char *)CDREAD_LOG_ADDR;
static unsigned int log_count;

/* Waits for an interrupt, keeps the first response byte, acknowledges; returns the kind. */
static unsigned int cd_wait(void) {
    unsigned int kind;
    unsigned char first = 0;
    CD_INDEX = 1;
    while ((kind = CD_REG3 & 7u) == 0) {
    }
    if (CD_INDEX & 0x20) first = CD_REG1;
    while (CD_INDEX & 0x20) (void)CD_REG1;
    if (log_count < CDREAD_LOG_MAX) log_bytes[log_count] = first;
    ++log_count;
    CD_INDEX = 1;
    CD_REG3 = 0x1F;
    return kind;
}

static int read_start(void) {
    static const unsigned char target[3] = {0x00, 0x02, 0x16};
    cd_command(0x02, target, 3);
    if (cd_wait() != 3) return 0;
    cd_command(0x06, 0, 0);
    return cd_wait() == 3;
}

static int pause_stream(void) {
    cd_command(0x09, 0, 0);
    return cd_wait() == 3 && cd_wait() == 2;
}

int main(void) {
    static const unsigned char double_speed = 0x80;
    unsigned int s, i;
    log_count = 0;

    cd_command(0x0A, 0, 0);
    if (cd_wait() != 3 || cd_wait() != 2) return 1;
    cd_command(0x0E, &double_speed, 1);
    if (cd_wait() != 3) return 2;

    if (!read_start()) return 3;
    for (s = 0; s < CDREAD_SECTORS; ++s) {
        volatile unsigned char *out = (volatile unsigned char *)(CDREAD_FIFO_ADDR + s * 2048u);
        CD_INDEX = 1;
        while ((CD_REG3 & 7u) == 0) {
        }
        if ((CD_REG3 & 7u) != 1) return 4;
        CD_INDEX = 0;
        CD_REG3 = 0x80;
        for (i = 0; i < 2048u; ++i) out[i] = CD_REG2;
        CD_INDEX = 0;
        CD_REG3 = 0x00;
        if (cd_wait() != 1) return 5;
    }
    if (!pause_stream()) return 6;

    DPCR = DPCR | 0x8000u;
    if (!read_start()) return 7;
    for (s = 0; s < CDREAD_SECTORS; ++s) {
        CD_INDEX = 1;
        while ((CD_REG3 & 7u) == 0) {
        }
        if ((CD_REG3 & 7u) != 1) return 8;
        CD_INDEX = 0;
        CD_REG3 = 0x80;
        CD_MADR = CDREAD_DMA_ADDR + s * 2048u;
        CD_BCR = 0x00010200u;
        CD_CHCR = 0x11000000u;
        while (CD_CHCR & 0x01000000u) {
        }
        CD_INDEX = 0;
        CD_REG3 = 0x00;
        if (cd_wait() != 1) return 9;
    }
    if (!pause_stream()) return 10;
    *(volatile unsigned int *)(CDREAD_LOG_ADDR + CDREAD_LOG_MAX) = log_count;
    return 0;
}
