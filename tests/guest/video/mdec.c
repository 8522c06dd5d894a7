/* mdec: uploads the quantisation and scale tables by port, decodes one 15-bit colour macroblock
   with its parameters on DMA channel 0 and its pixels on channel 1, then copies the pixels to
   VRAM through GP0. Returns 0, or the number of the step that timed out. */
#include "guest.h"
#include "mdec.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define MDEC0 REG(0x1F801820)
#define MDEC1 REG(0x1F801824)
#define GP0 REG(0x1F801810)
#define DPCR REG(0x1F8010F0)
#define MADR(n) REG(0x1F801080 + 16 * (n))
#define BCR(n) REG(0x1F801084 + 16 * (n))
#define CHCR(n) REG(0x1F801088 + 16 * (n))

#define CHCR_BUSY 0x01000000u
#define SPIN_LIMIT 2000000

static const unsigned int params[MDEC_GUEST_PARAM_WORDS] = MDEC_GUEST_PARAMS;
static const unsigned int scale[32] = MDEC_GUEST_SCALE;

static int wait_channel(int n) {
    int spins;
    for (spins = 0; spins < SPIN_LIMIT; ++spins) {
        if ((CHCR(n) & CHCR_BUSY) == 0) return 1;
    }
    return 0;
}

int main(void) {
    unsigned int *pixels = (unsigned int *)MDEC_GUEST_PIXELS_ADDR;
    unsigned int q = MDEC_GUEST_QUANT_AC * 0x01010101u;
    int i;

    DPCR = DPCR | 0x888u; /* channels 0, 1 and 2 */
    MDEC1 = 0x80000000u;  /* reset */
    MDEC1 = 0x60000000u;  /* data-in and data-out requests */

    MDEC0 = 0x40000001u; /* luma and chroma tables */
    for (i = 0; i < 32; ++i) MDEC0 = (i % 16 == 0) ? (q & 0xFFFFFF00u) | MDEC_GUEST_QUANT_DC : q;
    MDEC0 = 0x60000000u;
    for (i = 0; i < 32; ++i) MDEC0 = scale[i];

    /* Output first, as players do: channel 1 waits until there are pixels. */
    MADR(1) = (unsigned int)pixels & 0xFFFFFFu;
    BCR(1) = (4u << 16) | 32u;
    CHCR(1) = 0x01000200u;
    MDEC0 = 0x38000000u | MDEC_GUEST_PARAM_WORDS; /* decode, 15-bit */
    MADR(0) = (unsigned int)params & 0xFFFFFFu;
    BCR(0) = (1u << 16) | MDEC_GUEST_PARAM_WORDS;
    CHCR(0) = 0x01000201u;
    if (!wait_channel(0)) return 1;
    if (!wait_channel(1)) return 2;
    *(volatile unsigned int *)MDEC_GUEST_STATUS_ADDR = MDEC1;

    GP0 = 0xA0000000u;
    GP0 = (MDEC_GUEST_VRAM_Y << 16) | MDEC_GUEST_VRAM_X;
    GP0 = (16u << 16) | 16u;
    for (i = 0; i < 128; ++i) GP0 = pixels[i];
    return 0;
}
