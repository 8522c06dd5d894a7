/* spuplay: builds a looping ADPCM square wave, uploads it to sound RAM through DMA channel 4,
   reads it back the same way, then sets up voice 0 and keys it on. main returns 0 on success,
   else the number of the step that failed. */
#include "guest.h"
#include "spuplay.h"

#define REG16(a) (*(volatile unsigned short *)(a))
#define REG32(a) (*(volatile unsigned int *)(a))

#define SPU_VOICE0 0x1F801C00u
#define SPU_MAIN_L 0x1F801D80u
#define SPU_MAIN_R 0x1F801D82u
#define SPU_KON_LO 0x1F801D88u
#define SPU_XFER_ADDR 0x1F801DA6u
#define SPU_CTRL 0x1F801DAAu
#define SPU_XFER_CTRL 0x1F801DACu

#define DMA4_MADR 0x1F8010C0u
#define DMA4_BCR 0x1F8010C4u
#define DMA4_CHCR 0x1F8010C8u
#define DMA_DPCR 0x1F8010F0u

static void build_square(volatile unsigned char *out) {
    unsigned int i;
    /* Block 0: shift 0, filter 0, loop start; nibbles 7 = +28,672. */
    out[0] = 0x00;
    out[1] = 0x04;
    for (i = 2; i < 16; ++i) out[i] = 0x77;
    /* Block 1: end + repeat back to block 0; nibbles 9 = -7 = -28,672. */
    out[16] = 0x00;
    out[17] = 0x03;
    for (i = 18; i < 32; ++i) out[i] = 0x99;
}

static int wait_dma4(void) {
    unsigned int spins;
    for (spins = 0; spins < 100000u; ++spins) {
        if ((REG32(DMA4_CHCR) & 0x01000000u) == 0) return 1;
    }
    return 0;
}

static void spu_transfer(unsigned int mode, unsigned int chcr, unsigned int ram) {
    REG16(SPU_CTRL) = 0x8000;               /* transfer mode stop */
    REG16(SPU_XFER_CTRL) = 0x0004;
    REG16(SPU_XFER_ADDR) = SPUPLAY_SPU_ADDR / 8;
    REG16(SPU_CTRL) = (unsigned short)(0x8000 | mode);
    REG32(DMA4_MADR) = ram & 0x1FFFFFu;
    REG32(DMA4_BCR) = 0x00010000u | (SPUPLAY_BYTES / 4);
    REG32(DMA4_CHCR) = chcr;
}

int main(void) {
    volatile unsigned char *upload = (volatile unsigned char *)SPUPLAY_UPLOAD_ADDR;
    volatile unsigned char *readback = (volatile unsigned char *)SPUPLAY_READBACK_ADDR;
    unsigned int i;

    build_square(upload);
    for (i = 0; i < SPUPLAY_BYTES; ++i) readback[i] = 0xEE;
    REG32(DMA_DPCR) = REG32(DMA_DPCR) | 0x00080000u; /* channel 4 enabled */

    spu_transfer(0x20, 0x01000201u, SPUPLAY_UPLOAD_ADDR); /* DMA write: RAM to SPU */
    if (!wait_dma4()) return 1;
    spu_transfer(0x30, 0x01000200u, SPUPLAY_READBACK_ADDR); /* DMA read: SPU to RAM */
    if (!wait_dma4()) return 2;
    for (i = 0; i < SPUPLAY_BYTES; ++i) {
        if (readback[i] != upload[i]) return 3;
    }

    REG16(SPU_CTRL) = 0xC000; /* enabled, unmuted, no transfer */
    REG16(SPU_MAIN_L) = 0x3FFF;
    REG16(SPU_MAIN_R) = 0x3FFF;
    REG16(SPU_VOICE0 + 0x0) = 0x3FFF;
    REG16(SPU_VOICE0 + 0x2) = 0x3FFF;
    REG16(SPU_VOICE0 + 0x4) = SPUPLAY_PITCH;
    REG16(SPU_VOICE0 + 0x6) = SPUPLAY_SPU_ADDR / 8;
    REG16(SPU_VOICE0 + 0x8) = 0x00FF; /* fast attack, slow decay, sustain level 15 */
    REG16(SPU_VOICE0 + 0xA) = 0x1FC0; /* sustain holds */
    REG16(SPU_KON_LO) = 0x0001;
    return 0;
}
