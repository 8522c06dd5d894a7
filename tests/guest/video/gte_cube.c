/* gte_cube: one frame of a textured cube turning in front of the camera, drawn into the 320 x 240
   buffer at (0, 0) or (0, 256) of VRAM. */
#include "guest.h"
#include "gte_cube.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)

int main(void) {
    const int frame = (int)REG(CUBE_FRAME_ADDR);
    const unsigned int top = REG(CUBE_BUFFER_ADDR);
    unsigned int sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    sr |= 0x40000000; /* coprocessor 2 usable */
    __asm__ volatile("mtc0 %0, $12\n\tnop" : : "r"(sr));

    GP0 = 0xE3000000 | top << 10;
    GP0 = 0xE4000000 | (top + 239u) << 10 | 319u;
    GP0 = 0xE5000000 | top << 11;
    cube_texture();
    GP0 = 0x02000000;
    GP0 = top << 16;
    GP0 = 240u << 16 | 320u;
    return cube_draw(frame);
}
