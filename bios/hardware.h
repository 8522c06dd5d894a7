/* Console registers the BIOS touches. */
#ifndef OPENBIOS_HARDWARE_H
#define OPENBIOS_HARDWARE_H

#define REG32(a) (*(volatile unsigned int *)(a))
#define REG8(a) (*(volatile unsigned char *)(a))

#define I_STAT REG32(0x1F801070)
#define I_MASK REG32(0x1F801074)

/* CD-ROM controller: index/status, then three registers whose meaning depends on the index. */
#define CD_STATUS REG8(0x1F801800)
#define CD_REG1 REG8(0x1F801801)
#define CD_REG2 REG8(0x1F801802)
#define CD_REG3 REG8(0x1F801803)

#define IRQ_VBLANK 0x001u
#define IRQ_CDROM 0x004u

#endif
