/* hdsprite: uploads a 4-bit texture and its palette by CPU copy and draws two sprites of it, every
   frame, on a 320 x 240 display. */
#include "guest.h"
#include "hdsprite.h"

/* hdspcut.c builds the program with HDSPRITE_CUT 1. */
#ifndef HDSPRITE_CUT
#define HDSPRITE_CUT 0
#endif

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)

static void display(void) {
    GP1 = 0x00000000;
    GP1 = 0x08000001;                           /* 320 wide, 15 bits */
    GP1 = 0x06000000 | 0xC60u << 12 | 0x260u;
    GP1 = 0x07000000 | 256u << 10 | 16u;
    GP1 = 0x05000000;
    GP1 = 0x03000000;
    GP0 = 0xE3000000;
    GP0 = 0xE4000000 | 511u << 10 | 1023u;
    GP0 = 0xE5000000;
}

static void copy_in(unsigned int x, unsigned int y, unsigned int w, unsigned int h) {
    GP0 = 0xA0000000;
    GP0 = y << 16 | x;
    GP0 = h << 16 | w;
}

static unsigned int texel(unsigned int u, unsigned int v) {
    return (u == 0 || v == 0 || u == 63 || v == 15) ? 2 : 1;
}

static void upload(void) {
    unsigned int i, u, v;
    copy_in(HDSPRITE_CLUT_X, HDSPRITE_CLUT_Y, 16, 1);
    GP0 = 0x0421u | (unsigned int)HDSPRITE_RED << 16;   /* entries 0 (dark grey) and 1 */
    GP0 = HDSPRITE_WHITE | 0x0421u << 16;               /* entries 2 and 3 */
    for (i = 4; i < 16; i += 2) GP0 = 0x0421u | 0x0421u << 16;
    copy_in(HDSPRITE_TEX_X, 0, HDSPRITE_TEX_W_WORDS, HDSPRITE_TEX_H);
    for (v = 0; v < HDSPRITE_TEX_H; ++v) {
        for (u = 0; u < 64; u += 8) {
            unsigned int word = 0, k;
            for (k = 0; k < 8; ++k) word |= texel(u + k, v) << (4 * k);
            GP0 = word;
        }
    }
}

static void sprite(unsigned int x, unsigned int y) {
    const unsigned int clut = (HDSPRITE_CLUT_Y << 6) | (HDSPRITE_CLUT_X >> 4);
    GP0 = 0x65808080;  /* textured rectangle, raw texture */
    GP0 = y << 16 | x;
    GP0 = clut << 16;  /* u 0, v 0 */
    GP0 = (unsigned int)HDSPRITE_TEX_H << 16 | 64u;
}

int main(void) {
    unsigned int frame, i;
    display();
    upload();
    if (HDSPRITE_CUT) {
        copy_in(HDSPRITE_TEX_X + 8, 4, 1, 1);  /* one word of the texture written again: the upload is cut */
        GP0 = 0x22222222;
    }
    GP0 = 0xE1000000 | (HDSPRITE_TEX_X / 64);  /* texture page 10, 4-bit */
    for (frame = 0;; ++frame) {
        GP0 = 0x02000000 | 0x202020;  /* background */
        GP0 = 0;
        GP0 = 240u << 16 | 320u;
        sprite(HDSPRITE_A_X, HDSPRITE_A_Y);
        sprite(HDSPRITE_B_X, HDSPRITE_B_Y);
        for (i = 0; i < 20000; ++i) REG(GUEST_BUFFER_ADDR) = i;
    }
    return 0;
}
