/* gte_cube: one frame of a textured cube turning in front of the camera, drawn at (0, 0) of VRAM. */
#include "guest.h"
#include "gte_cube.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)

int main(void) {
    const int frame = (int)REG(CUBE_FRAME_ADDR);
    unsigned int sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    sr |= 0x40000000; /* coprocessor 2 usable */
    __asm__ volatile("mtc0 %0, $12\n\tnop" : : "r"(sr));

    GP0 = 0xE3000000;
    GP0 = 0xE4000000 | 239u << 10 | 319u;
    GP0 = 0xE5000000;
    cube_texture();
    GP0 = 0x02000000;
    GP0 = 0;
    GP0 = 240u << 16 | 320u;
    return cube_draw(frame);
}
