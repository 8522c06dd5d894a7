/* camera: draws a red square at the camera's x into two display buffers in turn, flipping the
   display to the freshly drawn one at each vertical blank, for CAMERA_FRAMES frames. It waits for
   the vertical blank in an idle loop over a counter its interrupt handler keeps. */
#include "guest.h"
#include "video/camera.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)
#define I_STAT REG(0x1F801070)
#define I_MASK REG(0x1F801074)
#define VBLANKS_ADDR (GUEST_BUFFER_ADDR + 0x18)

#define STRINGIFY(x) #x
#define TEXT(x) STRINGIFY(x)

void camera_draw(unsigned int buffer_y);
void camera_handler(void);

/* k0 and k1 only: acknowledges every line, counts the interrupt and returns to EPC through RFE. */
__asm__(
    "    .text\n"
    "    .globl camera_handler\n"
    "    .type camera_handler, @function\n"
    "    .set push\n"
    "    .set noreorder\n"
    "camera_handler:\n"
    "    lui   $k0, 0x1F80\n"
    "    sw    $zero, 0x1070($k0)\n"
    "    lui   $k0, %hi(" TEXT(VBLANKS_ADDR) ")\n"
    "    lw    $k1, %lo(" TEXT(VBLANKS_ADDR) ")($k0)\n"
    "    nop\n"
    "    addiu $k1, $k1, 1\n"
    "    sw    $k1, %lo(" TEXT(VBLANKS_ADDR) ")($k0)\n"
    "    mfc0  $k0, $14\n"
    "    nop\n"
    "    jr    $k0\n"
    "    rfe\n"
    "    .set pop\n"
    "    .size camera_handler, . - camera_handler\n");

/* Re-reads the counter until it leaves `seen`. */
static void wait_change(volatile unsigned int *counter, unsigned int seen) {
    unsigned int now;
    __asm__ volatile(
        ".set push\n.set noreorder\n"
        "1:  lw    %0, 0(%1)\n"
        "    nop\n"
        "    beq   %0, %2, 1b\n"
        "    nop\n"
        ".set pop\n"
        : "=&r"(now)
        : "r"(counter), "r"(seen)
        : "memory");
}

static void set_sr(unsigned int value) { __asm__ volatile("mtc0 %0, $12" : : "r"(value)); }

int main(void) {
    volatile unsigned int *vector = (volatile unsigned int *)0x80000080;
    volatile unsigned int *vblanks = (volatile unsigned int *)VBLANKS_ADDR;
    unsigned int handler = (unsigned int)camera_handler;
    unsigned int frame;
    /* lui k0, hi; addiu k0, k0, lo; jr k0; nop (addiu sign-extends lo, so hi is rounded up). */
    vector[0] = 0x3C1A0000u | (((handler >> 16) + ((handler >> 15) & 1u)) & 0xFFFFu);
    vector[1] = 0x275A0000u | (handler & 0xFFFFu);
    vector[2] = 0x03400008u;
    vector[3] = 0;
    GP1 = 0x00000000;
    GP1 = 0x08000001;                           /* 320 wide, 15 bits */
    GP1 = 0x06000000 | 0xC60u << 12 | 0x260u;
    GP1 = 0x07000000 | 256u << 10 | 16u;
    GP1 = 0x05000000;
    GP1 = 0x03000000;
    GP0 = 0xE1000400;                           /* drawing into the displayed area allowed */
    REG(CAMERA_X_ADDR) = CAMERA_X;
    *vblanks = 0;
    I_STAT = 0;
    I_MASK = 1;
    set_sr(0x401);
    for (frame = 0; frame < CAMERA_FRAMES; ++frame) {
        const unsigned int back = (frame & 1u) ? 0u : 256u;
        GP0 = 0xE3000000 | back << 10;                  /* drawing area from (0, back) */
        GP0 = 0xE4000000 | (back + 239u) << 10 | 319u;  /* to (319, back + 239) */
        GP0 = 0xE5000000 | back << 11;                  /* drawing offset (0, back) */
        camera_draw(back);
        wait_change(vblanks, *vblanks);
        GP1 = 0x05000000 | back << 10;                  /* show it */
        REG(CAMERA_FRAMES_ADDR) = frame + 1u;
    }
    set_sr(0);
    I_MASK = 0;
    return (int)frame;
}
