/* discfile: waits for vertical blanks and, whenever the host asks, reads DISC.TXT from the disc in
   the drive. A changed disc is read like the first one. */
#include "cdfile.h"
#include "discfile.h"
#include "guest.h"

#define I_STAT (*(volatile unsigned int *)0x1F801070)
#define I_MASK (*(volatile unsigned int *)0x1F801074)
#define WORD(addr) (*(volatile unsigned int *)(addr))
#define BYTE(addr) (*(volatile unsigned char *)(addr))

static unsigned int read_file(void) {
    unsigned int size = 0, i;
    const unsigned int failed = cdfile_read(DISCFILE_NAME, &size);
    if (failed != 0) return failed;
    WORD(DISCFILE_SIZE_ADDR) = size;
    for (i = 0; i < DISCFILE_TEXT_MAX; ++i) BYTE(DISCFILE_TEXT_ADDR + i) = i < size ? cdfile_sector[i] : 0;
    return 0;
}

int main(void) {
    /* The BIOS leaves interrupts on; this program waits on I_STAT itself. */
    __asm__ volatile("mtc0 $zero, $12");
    I_STAT = 0;
    I_MASK = 0x01;
    WORD(DISCFILE_REQUEST_ADDR) = 0;
    WORD(DISCFILE_DONE_ADDR) = 0;
    WORD(DISCFILE_MAGIC_ADDR) = DISCFILE_MAGIC;
    for (;;) {
        unsigned int request;
        cdfile_vblank();
        request = WORD(DISCFILE_REQUEST_ADDR);
        if (request == 0 || request == WORD(DISCFILE_DONE_ADDR)) continue;
        WORD(DISCFILE_RESULT_ADDR) = read_file();
        WORD(DISCFILE_DONE_ADDR) = request;
    }
}
