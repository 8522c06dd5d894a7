/* rects: sets up a 320 x 240 display and draws known rectangles through GP0, in 15-bit mode or,
   as the host asks, in 24-bit mode with a block of 24-bit pixels copied in from the CPU. */
#include "guest.h"
#include "rects.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)

static void display(unsigned int mode) {
    GP1 = 0x00000000;                           /* reset */
    GP1 = 0x08000001 | (mode ? 0x10 : 0);       /* 320 wide, 15 or 24 bits */
    GP1 = 0x06000000 | 0xC60u << 12 | 0x260u;   /* horizontal range */
    GP1 = 0x07000000 | 256u << 10 | 16u;        /* vertical range */
    GP1 = 0x05000000;                           /* start at VRAM (0, 0) */
    GP1 = 0x03000000;                           /* display on */
    GP0 = 0xE3000000;                           /* drawing area top-left */
    GP0 = 0xE4000000 | 511u << 10 | 1023u;      /* and bottom-right */
    GP0 = 0xE5000000;                           /* no offset */
}

static void fill(unsigned int colour, unsigned int x, unsigned int y, unsigned int w, unsigned int h) {
    GP0 = 0x02000000 | colour;
    GP0 = y << 16 | x;
    GP0 = h << 16 | w;
}

/* 24-bit pixels are three bytes each, so the copy is 1.5 halfwords per pixel wide. */
static void block24(void) {
    unsigned char bytes[RECTS_24_W * 3];
    unsigned int i, row;
    for (i = 0; i < RECTS_24_W; ++i) {
        bytes[i * 3] = RECTS_24_R;
        bytes[i * 3 + 1] = RECTS_24_G;
        bytes[i * 3 + 2] = RECTS_24_B;
    }
    GP0 = 0xA0000000;
    GP0 = (unsigned int)RECTS_24_Y << 16 | (RECTS_24_X * 3 / 2);
    GP0 = (unsigned int)RECTS_24_H << 16 | (RECTS_24_W * 3 / 2);
    for (row = 0; row < RECTS_24_H; ++row) {
        for (i = 0; i < sizeof bytes; i += 4) {
            GP0 = bytes[i] | bytes[i + 1] << 8 | bytes[i + 2] << 16 | (unsigned int)bytes[i + 3] << 24;
        }
    }
}

int main(void) {
    const unsigned int mode = REG(RECTS_MODE_ADDR);
    display(mode);
    if (mode) {
        block24();
        return 2;
    }
    fill(RECTS_FILL1, 16, 16, 32, 16);
    fill(RECTS_FILL2, 64, 200, 16, 8);
    GP0 = 0x60000000 | RECTS_FLAT;
    GP0 = 50u << 16 | 100u;
    GP0 = 10u << 16 | 20u;
    return 1;
}
