/* gte_spin: the textured cube turning to and fro at 30 frames a second, drawn into two display
   buffers in turn; the display is flipped to the finished buffer every second vertical blank. */
#include "guest.h"
#include "gte_cube.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)
#define I_STAT REG(0x1F801070)
#define I_MASK REG(0x1F801074)

/* Waits for the next vertical blank by its interrupt-status bit (interrupts stay off). */
static void wait_vblank(void) {
    I_STAT = ~1u;
    while (!(I_STAT & 1u)) {
    }
}

int main(void) {
    unsigned int frame, sr, v;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    sr = (sr | 0x40000000) & ~1u; /* coprocessor 2 usable, interrupts off */
    __asm__ volatile("mtc0 %0, $12\n\tnop" : : "r"(sr));
    I_MASK = 0;
    GP1 = 0x00000000;
    GP1 = 0x08000001;                           /* 320 wide, 15 bits */
    GP1 = 0x06000000 | 0xC60u << 12 | 0x260u;
    GP1 = 0x07000000 | 256u << 10 | 16u;
    GP1 = 0x05000000;
    GP1 = 0x03000000;
    GP0 = 0xE1000400;                           /* drawing into the displayed area allowed */
    cube_texture();
    for (frame = 0;; ++frame) {
        const unsigned int back = (frame & 1u) ? 0u : 256u;
        const unsigned int k = frame % (2 * (CUBE_TURNS - 1));
        GP0 = 0xE3000000 | back << 10;                  /* drawing area from (0, back) */
        GP0 = 0xE4000000 | (back + 239u) << 10 | 319u;  /* to (319, back + 239) */
        GP0 = 0xE5000000 | back << 11;                  /* drawing offset (0, back) */
        GP0 = 0x02000000;                               /* black */
        GP0 = back << 16;
        GP0 = 240u << 16 | 320u;
        cube_draw((int)(k < CUBE_TURNS ? k : 2 * (CUBE_TURNS - 1) - k));
        for (v = 0; v < SPIN_VBLANKS_PER_FRAME; ++v) wait_vblank();
        GP1 = 0x05000000 | back << 10;                  /* show it */
        REG(SPIN_FRAMES_ADDR) = frame + 1u;
    }
    return 0;
}
