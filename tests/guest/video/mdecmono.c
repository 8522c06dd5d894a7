/* mdecmono: decodes two monochrome blocks by port 0 in 8-bit unsigned, 8-bit signed and 4-bit
   output, reads each output by port 0 and prints its words with the BIOS's printf, 16 words a
   line, then the status. The first block has a few AC values of every size and sign, the second
   values that go past the 9-bit range and saturate. */
#define REG(a) (*(volatile unsigned int *)(a))
#define MDEC0 REG(0x1F801820)
#define MDEC1 REG(0x1F801824)

int bios_printf(const char *format, ...);

#define PARAM_WORDS 6

static const unsigned int params[PARAM_WORDS] = {
    0x00640C14u, 0x082D03BAu, 0x281117E1u, 0xFE005009u, 0x00C8FD2Cu, 0xFE000096u,
};
/* Luma table: 2 for the DC value, 4 + (k AND 7) for AC value k. */
static const unsigned int table[16] = {
    0x07060502u, 0x0B0A0908u, 0x07060504u, 0x0B0A0908u, 0x07060504u, 0x0B0A0908u, 0x07060504u, 0x0B0A0908u,
    0x07060504u, 0x0B0A0908u, 0x07060504u, 0x0B0A0908u, 0x07060504u, 0x0B0A0908u, 0x07060504u, 0x0B0A0908u,
};
static const unsigned int scale[32] = {
    0x5A825A82u, 0x5A825A82u, 0x5A825A82u, 0x5A825A82u, 0x6A6E7D8Au, 0x18F9471Du, 0xB8E3E707u, 0x82769592u,
    0x30FC7642u, 0x89BECF04u, 0xCF0489BEu, 0x764230FCu, 0xE7076A6Eu, 0xB8E38276u, 0x7D8A471Du, 0x959218F9u,
    0xA57E5A82u, 0x5A82A57Eu, 0xA57E5A82u, 0x5A82A57Eu, 0x8276471Du, 0x6A6E18F9u, 0xE7079592u, 0xB8E37D8Au,
    0x89BE30FCu, 0xCF047642u, 0x7642CF04u, 0x30FC89BEu, 0xB8E318F9u, 0x82766A6Eu, 0x95927D8Au, 0xE707471Du,
};

/* Decodes both blocks with the command's depth and sign bits and prints the output words. */
static void decode(const char *name, unsigned int command, int words) {
    int i;
    MDEC0 = command | PARAM_WORDS;
    for (i = 0; i < PARAM_WORDS; ++i) MDEC0 = params[i];
    for (i = 0; i < words; ++i) {
        if (i % 16 == 0) bios_printf("mdecmono: %s", name);
        bios_printf(" %08x", MDEC0);
        if (i % 16 == 15 || i == words - 1) bios_printf("\n");
    }
}

int main(void) {
    int i;
    MDEC1 = 0x80000000u; /* reset */
    MDEC0 = 0x40000000u; /* luma table only */
    for (i = 0; i < 16; ++i) MDEC0 = table[i];
    MDEC0 = 0x60000000u;
    for (i = 0; i < 32; ++i) MDEC0 = scale[i];

    decode("u8", 0x28000000u, 32);
    decode("s8", 0x2C000000u, 32);
    decode("u4", 0x20000000u, 16);
    decode("s4", 0x24000000u, 16);
    bios_printf("mdecmono: status %08x\n", MDEC1);
    bios_printf("mdecmono: done\n");
    return 0;
}
