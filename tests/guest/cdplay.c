/* cdplay: plays CD-audio track 2 with report and auto-pause mode (Init, Setmode 0x06, Play 2) and
   prints, with the BIOS's printf, each report the drive sends and the status byte of the
   interrupt that ends the track. main returns 0 when every answer had an expected kind. */
#include "cd_registers.h"

int bios_printf(const char *format, ...);

static unsigned char answer[16];
static unsigned int answer_length;

/* Waits for an interrupt, keeps its response, acknowledges; returns the kind. */
static unsigned int cd_wait(void) {
    unsigned int kind;
    CD_INDEX = 1;
    while ((kind = CD_REG3 & 7u) == 0) {
    }
    answer_length = 0;
    while ((CD_INDEX & 0x20) && answer_length < sizeof answer) answer[answer_length++] = CD_REG1;
    CD_INDEX = 1;
    CD_REG3 = 0x1F;
    return kind;
}

int main(void) {
    static const unsigned char mode = 0x06, track = 0x02;
    unsigned int kind, i;

    cd_command(0x0A, 0, 0);
    if (cd_wait() != 3 || cd_wait() != 2) return 1;
    cd_command(0x0E, &mode, 1);
    if (cd_wait() != 3) return 2;
    cd_command(0x03, &track, 1);
    if (cd_wait() != 3) return 3;
    for (;;) {
        kind = cd_wait();
        if (kind == 4) break;
        if (kind != 1 || answer_length != 8) return 4;
        bios_printf("cdplay: report");
        for (i = 0; i < answer_length; ++i) bios_printf(" %02x", answer[i]);
        bios_printf("\n");
    }
    bios_printf("cdplay: end %02x\n", answer_length > 0 ? answer[0] : 0xFFu);
    bios_printf("cdplay: done\n");
    return 0;
}
