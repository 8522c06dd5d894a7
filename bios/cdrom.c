/* Polling CD-ROM driver: commands through the controller's parameter FIFO, responses and interrupt
   types read back from index 1, sectors through the data FIFO. Interrupt requests stay masked. */
#include "bios.h"
#include "hardware.h"

enum { CMD_SETLOC = 0x02, CMD_READN = 0x06, CMD_PAUSE = 0x09, CMD_INIT = 0x0A, CMD_SETMODE = 0x0E };
enum { INT_DATA = 1, INT_COMPLETE = 2, INT_ACKNOWLEDGE = 3, INT_ERROR = 5 };
enum { STATUS_RESPONSE = 0x20, STATUS_DATA = 0x40, STATUS_BUSY = 0x80 };
enum { MODE_DOUBLE_SPEED = 0x80 };
enum { SECTOR_BYTES = 2048, RESPONSE_MAX = 16 };
/* Polls before a wait counts as a time-out (the slowest answer, Init's second one, takes well under a second). */
#define POLL_LIMIT 0x2000000u

static u8 response[RESPONSE_MAX];
static int response_count;

static void select_index(u32 index) { CD_STATUS = (u8)index; }

/* Acknowledges the controller's interrupt and its request line. */
static void acknowledge(void) {
    select_index(1);
    CD_REG3 = 0x1F;
    select_index(0);
    I_STAT = ~IRQ_CDROM;
}

/* Waits for an interrupt, reads its response and acknowledges it; answers its type, 0 on time-out. */
static int wait_interrupt(void) {
    select_index(1);
    u32 type = 0;
    for (u32 n = 0; n < POLL_LIMIT && type == 0; ++n) type = CD_REG3 & 7u;
    response_count = 0;
    while ((CD_STATUS & STATUS_RESPONSE) && response_count < RESPONSE_MAX) response[response_count++] = CD_REG1;
    if (type) acknowledge();
    return (int)type;
}

static int report(const char *what, int type) {
    if (type == 0)
        bios_printf("openbios: CD-ROM %s timed out\n", what);
    else
        bios_printf("openbios: CD-ROM %s failed (INT%d, stat %02X, error %02X)\n", what, type, response[0],
                    response_count > 1 ? response[1] : 0);
    return -1;
}

/* Sends a command; 0 when its first answer is INT3. */
static int command(u32 cmd, const u8 *params, u32 count, const char *what) {
    for (u32 n = 0; n < POLL_LIMIT && (CD_STATUS & STATUS_BUSY); ++n) {
    }
    select_index(1);
    CD_REG3 = 0x40; /* clear the parameter FIFO */
    select_index(0);
    for (u32 i = 0; i < count; ++i) CD_REG2 = params[i];
    CD_REG1 = (u8)cmd;
    int type = wait_interrupt();
    /* A sector that was already on its way when Pause went out still arrives first. */
    while (cmd == CMD_PAUSE && type == INT_DATA) type = wait_interrupt();
    return type == INT_ACKNOWLEDGE ? 0 : report(what, type);
}

/* The second answer of Init and Pause: INT2. */
static int complete(const char *what) {
    int type = wait_interrupt();
    while (type == INT_DATA) type = wait_interrupt();
    return type == INT_COMPLETE ? 0 : report(what, type);
}

static u8 bcd(u32 v) { return (u8)(((v / 10) << 4) | (v % 10)); }

int cd_init(void) {
    acknowledge();
    select_index(1);
    CD_REG2 = 0x1F; /* interrupt enable: all five kinds */
    select_index(0);
    if (command(CMD_INIT, 0, 0, "Init") || complete("Init")) return -1;
    const u8 mode = MODE_DOUBLE_SPEED;
    return command(CMD_SETMODE, &mode, 1, "Setmode");
}

static int read_data(u8 *dst) {
    select_index(0);
    CD_REG3 = 0x00;
    CD_REG3 = 0x80; /* want data: the sector moves into the data FIFO */
    u32 n = 0;
    while (!(CD_STATUS & STATUS_DATA) && n < POLL_LIMIT) ++n;
    if (n == POLL_LIMIT) return -1;
    for (u32 i = 0; i < SECTOR_BYTES; ++i) dst[i] = CD_REG2;
    CD_REG3 = 0x00;
    return 0;
}

int cd_read_sectors(u32 lba, u32 count, void *dst) {
    const u32 address = lba + 150;
    const u8 location[3] = {bcd(address / 4500), bcd((address / 75) % 60), bcd(address % 75)};
    if (command(CMD_SETLOC, location, 3, "Setloc") || command(CMD_READN, 0, 0, "ReadN")) return -1;
    u8 *out = dst;
    for (u32 i = 0; i < count; ++i) {
        const int type = wait_interrupt();
        if (type != INT_DATA) {
            report("ReadN", type);
            command(CMD_PAUSE, 0, 0, "Pause");
            return -1;
        }
        if (read_data(out + i * SECTOR_BYTES) != 0) {
            bios_printf("openbios: CD-ROM sector %u gave no data\n", lba + i);
            return -1;
        }
    }
    if (command(CMD_PAUSE, 0, 0, "Pause") || complete("Pause")) return -1;
    return 0;
}
