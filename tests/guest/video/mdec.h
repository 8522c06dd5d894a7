/* What the mdec guest program decodes and where it puts the results, shared with the host test. */
#ifndef PSXZORV_TESTS_GUEST_MDEC_H
#define PSXZORV_TESTS_GUEST_MDEC_H

/* One 15-bit colour macroblock: Cr, Cb, Y1..Y4, each a DC value, a few AC values and an end code. */
#define MDEC_GUEST_PARAM_WORDS 8
#define MDEC_GUEST_PARAMS \
    {0x000F0014u, 0x03E7FE00u, 0xFE00040Au, 0xFE000338u, 0x00280064u, 0x00FAFE00u, 0xFE000BE2u, 0xFE000000u}
/* The usual scale table, two halfwords to a word. */
#define MDEC_GUEST_SCALE \
    {0x5A825A82u, 0x5A825A82u, 0x5A825A82u, 0x5A825A82u, 0x6A6E7D8Au, 0x18F9471Du, 0xB8E3E707u, 0x82769592u, \
     0x30FC7642u, 0x89BECF04u, 0xCF0489BEu, 0x764230FCu, 0xE7076A6Eu, 0xB8E38276u, 0x7D8A471Du, 0x959218F9u, \
     0xA57E5A82u, 0x5A82A57Eu, 0xA57E5A82u, 0x5A82A57Eu, 0x8276471Du, 0x6A6E18F9u, 0xE7079592u, 0xB8E37D8Au, \
     0x89BE30FCu, 0xCF047642u, 0x7642CF04u, 0x30FC89BEu, 0xB8E318F9u, 0x82766A6Eu, 0x95927D8Au, 0xE707471Du}
/* Both quantisation tables: 2 for the DC entry, 8 for every AC entry. */
#define MDEC_GUEST_QUANT_DC 2
#define MDEC_GUEST_QUANT_AC 8

/* Where the macroblock lands in VRAM. */
#define MDEC_GUEST_VRAM_X 320
#define MDEC_GUEST_VRAM_Y 96
/* The 128 decoded words (channel 1 writes them here), then the MDEC status after the transfers. */
#define MDEC_GUEST_PIXELS_ADDR GUEST_BUFFER_ADDR
#define MDEC_GUEST_STATUS_ADDR (GUEST_BUFFER_ADDR + 0x200)

#endif
