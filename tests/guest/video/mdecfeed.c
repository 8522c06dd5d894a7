/* mdecfeed: feeds a 15-bit decode of two colour macroblocks to the MDEC one word at a time by
   port 0, reads the status after the reset, the command word, the first word, the first
   macroblock's words, the last word and the output, reads the 256 output words by port 0 and
   prints the statuses and the words with the BIOS's printf, one 16-pixel row a line. */
#define REG(a) (*(volatile unsigned int *)(a))
#define MDEC0 REG(0x1F801820)
#define MDEC1 REG(0x1F801824)

int bios_printf(const char *format, ...);

#define PARAM_WORDS 13
#define FIRST_MACROBLOCK_WORDS 7
#define OUTPUT_WORDS 256

/* Cr, Cb zero; Y1 a horizontal ramp (DC 0, one AC value), Y2..Y4 flat; the second macroblock flat
   quarters of other levels. Scale 8, each block ended by an end code. */
static const unsigned int params[PARAM_WORDS] = {
    0xFE002000u, 0xFE002000u, 0x00C82000u, 0x2064FE00u, 0x2338FE00u, 0x212CFE00u, 0xFE00FE00u,
    0xFE002000u, 0xFE002000u, 0xFE00239Cu, 0xFE0020C8u, 0xFE002190u, 0xFE002270u,
};
static const unsigned int scale[32] = {
    0x5A825A82u, 0x5A825A82u, 0x5A825A82u, 0x5A825A82u, 0x6A6E7D8Au, 0x18F9471Du, 0xB8E3E707u, 0x82769592u,
    0x30FC7642u, 0x89BECF04u, 0xCF0489BEu, 0x764230FCu, 0xE7076A6Eu, 0xB8E38276u, 0x7D8A471Du, 0x959218F9u,
    0xA57E5A82u, 0x5A82A57Eu, 0xA57E5A82u, 0x5A82A57Eu, 0x8276471Du, 0x6A6E18F9u, 0xE7079592u, 0xB8E37D8Au,
    0x89BE30FCu, 0xCF047642u, 0x7642CF04u, 0x30FC89BEu, 0xB8E318F9u, 0x82766A6Eu, 0x95927D8Au, 0xE707471Du,
};
static unsigned int output[OUTPUT_WORDS];

int main(void) {
    unsigned int status[6];
    int i, row;

    MDEC1 = 0x80000000u; /* reset */
    MDEC1 = 0x60000000u; /* data-in and data-out requests */
    status[0] = MDEC1;
    MDEC0 = 0x40000001u; /* luma and chroma tables: 2 everywhere */
    for (i = 0; i < 32; ++i) MDEC0 = 0x02020202u;
    MDEC0 = 0x60000000u;
    for (i = 0; i < 32; ++i) MDEC0 = scale[i];

    MDEC0 = 0x38000000u | PARAM_WORDS; /* decode, 15-bit */
    status[1] = MDEC1;
    MDEC0 = params[0];
    status[2] = MDEC1;
    for (i = 1; i < FIRST_MACROBLOCK_WORDS; ++i) MDEC0 = params[i];
    status[3] = MDEC1;
    for (; i < PARAM_WORDS; ++i) MDEC0 = params[i];
    status[4] = MDEC1;
    for (i = 0; i < OUTPUT_WORDS; ++i) output[i] = MDEC0;
    status[5] = MDEC1;

    bios_printf("mdecfeed: status %08x %08x %08x %08x %08x %08x\n", status[0], status[1], status[2], status[3],
                status[4], status[5]);
    for (row = 0; row < OUTPUT_WORDS / 8; ++row) {
        const unsigned int *w = output + 8 * row;
        bios_printf("mdecfeed: row %02x %08x %08x %08x %08x %08x %08x %08x %08x\n", row, w[0], w[1], w[2], w[3], w[4],
                    w[5], w[6], w[7]);
    }
    bios_printf("mdecfeed: done\n");
    return 0;
}
