/* frames: counts vertical blanks in its own interrupt handler and, until FRAMES_TARGET of them,
   churns a block of RAM with a generator, multiplies and divides (HI/LO), and fills a VRAM
   rectangle of a generated colour through GP0 once per counted frame. */
#include "guest.h"
#include "frames.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define I_STAT REG(0x1F801070)
#define I_MASK REG(0x1F801074)
#define GP0 REG(0x1F801810)
#define COUNT REG(FRAMES_COUNT_ADDR)
#define MIX REG(FRAMES_MIX_ADDR)

#define STRINGIFY(x) #x
#define TEXT(x) STRINGIFY(x)
#define COUNT_TEXT TEXT(FRAMES_COUNT_ADDR)

void frames_handler(void);

/* Uses k0 and k1 only: acknowledges the vertical blank, counts it and returns through RFE. */
__asm__(
    "    .text\n"
    "    .globl frames_handler\n"
    "    .type frames_handler, @function\n"
    "    .set push\n"
    "    .set noreorder\n"
    "frames_handler:\n"
    "    lui   $k0, 0x1F80\n"
    "    addiu $k1, $zero, -2\n"
    "    sw    $k1, 0x1070($k0)\n"
    "    lui   $k0, %hi(" COUNT_TEXT ")\n"
    "    lw    $k1, %lo(" COUNT_TEXT ")($k0)\n"
    "    nop\n"
    "    addiu $k1, $k1, 1\n"
    "    sw    $k1, %lo(" COUNT_TEXT ")($k0)\n"
    "    mfc0  $k0, $14\n"
    "    nop\n"
    "    jr    $k0\n"
    "    rfe\n"
    "    .set pop\n"
    "    .size frames_handler, . - frames_handler\n");

static void set_sr(unsigned int value) { __asm__ volatile("mtc0 %0, $12" : : "r"(value)); }

int main(void) {
    volatile unsigned int *vector = (volatile unsigned int *)0x80000080;
    volatile unsigned int *churn = (volatile unsigned int *)FRAMES_CHURN_ADDR;
    unsigned int handler = (unsigned int)frames_handler;
    unsigned int x = 12345, seen = 0, i = 0;
    vector[0] = 0x3C1A0000u | (((handler >> 16) + ((handler >> 15) & 1u)) & 0xFFFFu);
    vector[1] = 0x275A0000u | (handler & 0xFFFFu);
    vector[2] = 0x03400008u;
    vector[3] = 0;

    COUNT = 0;
    MIX = 0;
    I_STAT = 0;
    I_MASK = 1;
    set_sr(0x401);
    while (COUNT < FRAMES_TARGET) {
        x = x * 1103515245u + 12345u;
        churn[i] = churn[i] ^ x;
        MIX = MIX + (x / ((i & 7u) + 3u)) * (x >> 16);
        i = (i + 1) & (FRAMES_CHURN_WORDS - 1);
        if (COUNT != seen) {
            seen = COUNT;
            GP0 = 0x02000000u | (x & 0xFFFFFFu);
            GP0 = ((seen * 16u) << 16) | ((x >> 8) & 0x3F0u);
            GP0 = (16u << 16) | 32u;
        }
    }
    set_sr(0);
    I_MASK = 0;
    return (int)COUNT;
}
