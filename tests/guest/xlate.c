/* xlate: holds Shift-JIS text at fixed addresses, prints a Shift-JIS string through a print
   routine that takes it in a0, and uploads a glyph picture to VRAM, for the text translation. */
#include "guest.h"
#include "xlate.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)

void xlate_putchar(int c);

/* The print routine: every byte of the string, then a line feed. */
void __attribute__((noinline)) xlate_print(const char* text) {
    while (*text != 0) xlate_putchar((unsigned char)*text++);
    xlate_putchar('\n');
}

/* A call that does nothing: dispatches between the rounds. */
void __attribute__((noinline)) xlate_idle(unsigned int i) { __asm__ volatile("" : : "r"(i)); }

/* The 0x00 before the katakana gives the string its context. */
static const char kana[] = "\0\x83\x41\x83\x43\x83\x45\x83\x47";
static const unsigned char inplace[] = {0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4, 0x82, 0xA6, 0x00};

static void copy(unsigned int address, const unsigned char* bytes, unsigned int length) {
    volatile unsigned char* out = (volatile unsigned char*)address;
    for (unsigned int i = 0; i < length; ++i) out[i] = bytes[i];
}

static void upload_glyph(void) {
    GP0 = 0xA0000000u;
    GP0 = (unsigned int)XLATE_GLYPH_Y << 16 | XLATE_GLYPH_X;
    GP0 = (unsigned int)XLATE_GLYPH_H << 16 | XLATE_GLYPH_W;
    for (unsigned int i = 0; i < XLATE_GLYPH_W * XLATE_GLYPH_H / 2; ++i) GP0 = XLATE_GLYPH_PIXEL << 16 | XLATE_GLYPH_PIXEL;
}

int main(void) {
    static const unsigned char label[] = {0x11, 0x11, 0x11, 0x11};
    static const unsigned char sep[] = {0x40, 0x81};
    REG(XLATE_ROUNDS_ADDR) = 0;
    copy(XLATE_INPLACE_ADDR, inplace, sizeof inplace);
    copy(XLATE_LABEL_ADDR, label, sizeof label);
    copy(XLATE_SEP_ADDR, sep, sizeof sep);
    upload_glyph();
    for (unsigned int round = 0; round < XLATE_ROUNDS; ++round) {
        xlate_print(kana + 1);
        xlate_print((const char*)XLATE_INPLACE_ADDR);
        for (unsigned int i = 0; i < 600; ++i) xlate_idle(i);
        REG(XLATE_ROUNDS_ADDR) = round + 1;
    }
    return XLATE_ROUNDS;
}
