/* fmvmdec: plays a movie of FMVMDEC_FRAMES grey frames in a loop, as a movie player does: each
   frame is one macroblock decoded by the MDEC in 24-bit colour (parameters on DMA channel 0,
   pixels on channel 1) and copied over the whole 24-bit picture, then shown for
   FMVMDEC_FRAME_VBLANKS vertical blanks. */
#include "guest.h"
#include "fmvmdec.h"
#include "mdec.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define MDEC0 REG(0x1F801820)
#define MDEC1 REG(0x1F801824)
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)
#define I_STAT REG(0x1F801070)
#define DPCR REG(0x1F8010F0)
#define MADR(n) REG(0x1F801080 + 16 * (n))
#define BCR(n) REG(0x1F801084 + 16 * (n))
#define CHCR(n) REG(0x1F801088 + 16 * (n))

#define CHCR_BUSY 0x01000000u
#define SPIN_LIMIT 2000000
/* 16 x 16 pixels of three bytes. */
#define BLOCK_WORDS 192

static const unsigned int scale[32] = MDEC_GUEST_SCALE;
static unsigned int params[6];
static unsigned int pixels[BLOCK_WORDS];

static void wait_channel(int n) {
    int spins;
    for (spins = 0; spins < SPIN_LIMIT && (CHCR(n) & CHCR_BUSY) != 0; ++spins) {
    }
}

static void wait_vblank(void) {
    while ((I_STAT & 1u) == 0) {
    }
    I_STAT = ~1u;
}

/* Cr and Cb with no value, four flat luma blocks of 128 + level: each block a DC halfword
   (scale 1) and the end code. */
static void decode(int level) {
    const unsigned int dc = (unsigned int)(level * 8 / FMVMDEC_QUANT_DC) & 0x3FFu;
    int i;
    params[0] = 0xFE000000u | 1u << 10;
    params[1] = 0xFE000000u | 1u << 10;
    for (i = 2; i < 6; ++i) params[i] = 0xFE000000u | 1u << 10 | dc;
    MADR(1) = (unsigned int)pixels & 0xFFFFFFu;
    BCR(1) = (6u << 16) | 32u;
    CHCR(1) = 0x01000200u;
    MDEC0 = 0x30000000u | 6u; /* decode, 24-bit */
    MADR(0) = (unsigned int)params & 0xFFFFFFu;
    BCR(0) = (1u << 16) | 6u;
    CHCR(0) = 0x01000201u;
    wait_channel(0);
    wait_channel(1);
}

static void show(void) {
    unsigned int x, y, i;
    for (y = 0; y < FMVMDEC_H; y += 16) {
        for (x = 0; x < FMVMDEC_W; x += 16) {
            GP0 = 0xA0000000u;
            GP0 = y << 16 | (x * 3 / 2);
            GP0 = 16u << 16 | 24u;
            for (i = 0; i < BLOCK_WORDS; ++i) GP0 = pixels[i];
        }
    }
}

int main(void) {
    const unsigned int q = FMVMDEC_QUANT_AC * 0x01010101u;
    int frame, i;
    GP1 = 0x00000000;
    GP1 = 0x08000011; /* 320 wide, 24 bits */
    GP1 = 0x06000000 | 0xC60u << 12 | 0x260u;
    GP1 = 0x07000000 | 256u << 10 | 16u;
    GP1 = 0x05000000;
    GP1 = 0x03000000;

    DPCR = DPCR | 0x88u; /* channels 0 and 1 */
    MDEC1 = 0x80000000u;
    MDEC1 = 0x60000000u;
    MDEC0 = 0x40000001u; /* luma and chroma tables */
    for (i = 0; i < 32; ++i) MDEC0 = (i % 16 == 0) ? (q & 0xFFFFFF00u) | FMVMDEC_QUANT_DC : q;
    MDEC0 = 0x60000000u;
    for (i = 0; i < 32; ++i) MDEC0 = scale[i];

    for (frame = 0;; frame = (frame + 1) % FMVMDEC_FRAMES) {
        decode(FMVMDEC_STEP * (frame - 1));
        show();
        for (i = 0; i < FMVMDEC_FRAME_VBLANKS; ++i) wait_vblank();
    }
    return 0;
}
