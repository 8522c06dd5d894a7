/* fmvshow: shows a grey 320 x 240 picture in 24-bit colour, as a movie player shows its frames,
   uploading it again every frame. */
#include "guest.h"
#include "fmvshow.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)

int main(void) {
    const unsigned int word = FMVSHOW_GREY * 0x01010101u;
    unsigned int i;
    GP1 = 0x00000000;
    GP1 = 0x08000011;                           /* 320 wide, 24 bits */
    GP1 = 0x06000000 | 0xC60u << 12 | 0x260u;
    GP1 = 0x07000000 | 256u << 10 | 16u;
    GP1 = 0x05000000;
    GP1 = 0x03000000;
    for (;;) {
        /* Three bytes a pixel: 480 halfwords a row. */
        GP0 = 0xA0000000;
        GP0 = 0;
        GP0 = (unsigned int)FMVSHOW_H << 16 | FMVSHOW_W * 3 / 2;
        for (i = 0; i < FMVSHOW_W * 3 / 4 * FMVSHOW_H; ++i) GP0 = word;
        for (i = 0; i < 20000; ++i) REG(GUEST_BUFFER_ADDR) = i;
    }
    return 0;
}
