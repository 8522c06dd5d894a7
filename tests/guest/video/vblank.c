/* vblank: writes a jump to its own interrupt handler at the exception vector, unmasks the vertical
   blank, enables interrupts and spins until the handler has counted VBLANK_TARGET of them. */
#include "guest.h"
#include "vblank.h"

#define I_STAT (*(volatile unsigned int *)0x1F801070)
#define I_MASK (*(volatile unsigned int *)0x1F801074)
#define VBLANK_COUNT (*(volatile unsigned int *)VBLANK_COUNT_ADDR)
#define VBLANK_SPINS (*(volatile unsigned int *)VBLANK_SPINS_ADDR)

#define STRINGIFY(x) #x
#define TEXT(x) STRINGIFY(x)
#define COUNT_ADDR TEXT(VBLANK_COUNT_ADDR)

void vblank_handler(void);

/* Uses k0 and k1 only: acknowledges the vertical blank, counts it and returns to EPC through RFE. */
__asm__(
    "    .text\n"
    "    .globl vblank_handler\n"
    "    .type vblank_handler, @function\n"
    "    .set push\n"
    "    .set noreorder\n"
    "vblank_handler:\n"
    "    lui   $k0, 0x1F80\n"
    "    addiu $k1, $zero, -2\n"
    "    sw    $k1, 0x1070($k0)\n"
    "    lui   $k0, %hi(" COUNT_ADDR ")\n"
    "    lw    $k1, %lo(" COUNT_ADDR ")($k0)\n"
    "    nop\n"
    "    addiu $k1, $k1, 1\n"
    "    sw    $k1, %lo(" COUNT_ADDR ")($k0)\n"
    "    mfc0  $k0, $14\n"
    "    nop\n"
    "    jr    $k0\n"
    "    rfe\n"
    "    .set pop\n"
    "    .size vblank_handler, . - vblank_handler\n");

static void set_sr(unsigned int value) { __asm__ volatile("mtc0 %0, $12" : : "r"(value)); }

int main(void) {
    volatile unsigned int *vector = (volatile unsigned int *)0x80000080;
    unsigned int handler = (unsigned int)vblank_handler;
    /* lui k0, hi; addiu k0, k0, lo; jr k0; nop (addiu sign-extends lo, so hi is rounded up). */
    vector[0] = 0x3C1A0000u | (((handler >> 16) + ((handler >> 15) & 1u)) & 0xFFFFu);
    vector[1] = 0x275A0000u | (handler & 0xFFFFu);
    vector[2] = 0x03400008u;
    vector[3] = 0;

    VBLANK_COUNT = 0;
    VBLANK_SPINS = 0;
    I_STAT = 0;
    I_MASK = 1;
    set_sr(0x401);
    while (VBLANK_COUNT < VBLANK_TARGET) VBLANK_SPINS = VBLANK_SPINS + 1;
    set_sr(0);
    I_MASK = 0;
    return (int)VBLANK_COUNT;
}
