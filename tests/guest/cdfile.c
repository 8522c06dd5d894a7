/* cdfile: reads the first sector of a file in the root directory of the disc in the drive through
   the CD-ROM controller's registers (the primary volume descriptor, the root directory, the file),
   waiting for vertical blanks on I_STAT itself. */
#include "cd_registers.h"
#include "cdfile.h"

#define I_STAT (*(volatile unsigned int *)0x1F801070)
/* Tries of a command the drive refuses (lid just closed, still spinning up), a blank apart. */
#define TRIES 600

unsigned char cdfile_sector[2048] __attribute__((aligned(4)));

void cdfile_vblank(void) {
    while (!(I_STAT & 1u)) {}
    I_STAT = ~1u;
}

/* Waits for an interrupt, drops its answer, acknowledges; returns the kind. */
static unsigned int cd_wait(void) {
    unsigned int kind;
    CD_INDEX = 1;
    while ((kind = CD_REG3 & 7u) == 0) {}
    while (CD_INDEX & 0x20) (void)CD_REG1;
    CD_INDEX = 1;
    CD_REG3 = 0x1F;
    return kind;
}

/* A command answered by INT3 and, when `second` is set, then by INT2; refused answers (INT5) are
   tried again on a later blank. */
static int cd_run(unsigned char cmd, const unsigned char *params, int count, int second) {
    int t;
    for (t = 0; t < TRIES; ++t) {
        cd_command(cmd, params, count);
        if (cd_wait() == 3 && (!second || cd_wait() == 2)) return 1;
        cdfile_vblank();
    }
    return 0;
}

static unsigned char bcd(unsigned int v) { return (unsigned char)(v / 10u * 16u + v % 10u); }

/* One try of reading the 2,048 data bytes of sector `lba` into cdfile_sector. */
static int read_once(unsigned int lba) {
    unsigned int kind;
    unsigned int at = lba + 150u;
    unsigned char msf[3];
    msf[0] = bcd(at / 4500u);
    msf[1] = bcd(at / 75u % 60u);
    msf[2] = bcd(at % 75u);
    if (!cd_run(0x02, msf, 3, 0)) return 0;
    if (!cd_run(0x06, 0, 0, 0)) return 0;
    CD_INDEX = 1;
    while ((kind = CD_REG3 & 7u) == 0) {}
    if (kind != 1) {
        cd_wait();
        return 0;
    }
    /* The sector's data by DMA channel 3, as games load their overlays. */
    CD_INDEX = 0;
    CD_REG3 = 0x80;
    DPCR = DPCR | 0x8000u;
    CD_MADR = (unsigned int)cdfile_sector;
    CD_BCR = 0x00010200u;
    CD_CHCR = 0x11000000u;
    while (CD_CHCR & 0x01000000u) {}
    CD_INDEX = 0;
    CD_REG3 = 0x00;
    cd_wait();
    /* Pause; sectors that arrived meanwhile are dropped. */
    cd_command(0x09, 0, 0);
    while ((kind = cd_wait()) == 1) {}
    if (kind != 3) return 0;
    while ((kind = cd_wait()) == 1) {}
    return kind == 2;
}

/* Reads the sector; a drive still spinning up after the lid closed fails a read, tried again later. */
static int read_sector(unsigned int lba) {
    int t;
    for (t = 0; t < TRIES; ++t) {
        if (read_once(lba)) return 1;
        cdfile_vblank();
    }
    return 0;
}

static unsigned int le32(const unsigned char *p) {
    return (unsigned int)p[0] | (unsigned int)p[1] << 8 | (unsigned int)p[2] << 16 | (unsigned int)p[3] << 24;
}

/* The record of `name` in the root directory held in the sector buffer, or 0. */
static const unsigned char *find_file(const char *name) {
    unsigned int name_len = 0, at = 0, i;
    while (name[name_len] != 0) ++name_len;
    while (at < 2048u && cdfile_sector[at] != 0) {
        const unsigned char *rec = cdfile_sector + at;
        const unsigned int len = rec[32];
        if (len >= name_len && (len == name_len || rec[33 + name_len] == ';')) {
            for (i = 0; i < name_len && rec[33 + i] == (unsigned char)name[i]; ++i) {}
            if (i == name_len) return rec;
        }
        at += rec[0];
    }
    return 0;
}

unsigned int cdfile_read(const char *name, unsigned int *size) {
    static const unsigned char double_speed = 0x80;
    const unsigned char *rec;
    if (!cd_run(0x0A, 0, 0, 1)) return 1;
    if (!cd_run(0x0E, &double_speed, 1, 0)) return 2;
    if (!read_sector(16u)) return 3;
    if (cdfile_sector[0] != 1 || cdfile_sector[1] != 'C' || cdfile_sector[2] != 'D') return 4;
    if (!read_sector(le32(cdfile_sector + 156 + 2))) return 5;
    rec = find_file(name);
    if (rec == 0) return 6;
    *size = le32(rec + 10);
    if (!read_sector(le32(rec + 2))) return 7;
    return 0;
}
