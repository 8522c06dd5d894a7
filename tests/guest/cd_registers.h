/* The CD-ROM controller's registers and DMA channel 3, and a command written to the controller,
   for guest programs that drive the drive themselves. */
#ifndef PSXZORV_TESTS_GUEST_CD_REGISTERS_H
#define PSXZORV_TESTS_GUEST_CD_REGISTERS_H

#define CD_INDEX (*(volatile unsigned char *)0x1F801800)
#define CD_REG1 (*(volatile unsigned char *)0x1F801801)
#define CD_REG2 (*(volatile unsigned char *)0x1F801802)
#define CD_REG3 (*(volatile unsigned char *)0x1F801803)
#define DPCR (*(volatile unsigned int *)0x1F8010F0)
#define CD_MADR (*(volatile unsigned int *)0x1F8010B0)
#define CD_BCR (*(volatile unsigned int *)0x1F8010B4)
#define CD_CHCR (*(volatile unsigned int *)0x1F8010B8)

/* Writes the parameters to the parameter FIFO, then the command. */
static void cd_command(unsigned char cmd, const unsigned char *params, int count) {
    int i;
    CD_INDEX = 0;
    for (i = 0; i < count; ++i) CD_REG2 = params[i];
    CD_REG1 = cmd;
}

#endif
