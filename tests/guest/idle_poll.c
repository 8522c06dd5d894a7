/* idle_poll: waits for vertical blanks in three polling loops: one that only re-reads a RAM flag,
   one that also counts a register down until the interrupt comes, and one whose register runs
   out before it. */
#include "guest.h"
#include "idle_poll.h"

#define I_STAT (*(volatile unsigned int *)0x1F801070)
#define I_MASK (*(volatile unsigned int *)0x1F801074)
#define COUNT (*(volatile unsigned int *)IDLE_COUNT_ADDR)

#define STRINGIFY(x) #x
#define TEXT(x) STRINGIFY(x)

void idle_handler(void);

/* k0 and k1 only: acknowledges every line, counts the interrupt and returns to EPC through RFE. */
__asm__(
    "    .text\n"
    "    .globl idle_handler\n"
    "    .type idle_handler, @function\n"
    "    .set push\n"
    "    .set noreorder\n"
    "idle_handler:\n"
    "    lui   $k0, 0x1F80\n"
    "    sw    $zero, 0x1070($k0)\n"
    "    lui   $k0, %hi(" TEXT(IDLE_COUNT_ADDR) ")\n"
    "    lw    $k1, %lo(" TEXT(IDLE_COUNT_ADDR) ")($k0)\n"
    "    nop\n"
    "    addiu $k1, $k1, 1\n"
    "    sw    $k1, %lo(" TEXT(IDLE_COUNT_ADDR) ")($k0)\n"
    "    mfc0  $k0, $14\n"
    "    nop\n"
    "    jr    $k0\n"
    "    rfe\n"
    "    .set pop\n"
    "    .size idle_handler, . - idle_handler\n");

/* Re-reads the flag until it is non-zero. */
static unsigned int wait_flag(volatile unsigned int *flag) {
    unsigned int seen;
    __asm__ volatile(
        ".set push\n.set noreorder\n"
        "1:  lw    %0, 0(%1)\n"
        "    nop\n"
        "    beq   %0, $zero, 1b\n"
        "    nop\n"
        ".set pop\n"
        : "=&r"(seen)
        : "r"(flag)
        : "memory");
    return seen;
}

/* One register step per pass until the flag leaves `seen` or the register reaches 0; returns the
   register. Both tests meet in one branch, so each pass has a single check point. */
static unsigned int countdown(volatile unsigned int *flag, unsigned int seen, unsigned int passes) {
    unsigned int now, go, left;
    __asm__ volatile(
        ".set push\n.set noreorder\n"
        "1:  lw    %0, 0(%4)\n"
        "    addiu %3, %3, -1\n"
        "    xor   %1, %0, %5\n"
        "    sltiu %1, %1, 1\n"
        "    sltu  %2, $zero, %3\n"
        "    and   %1, %1, %2\n"
        "    bne   %1, $zero, 1b\n"
        "    nop\n"
        ".set pop\n"
        : "=&r"(now), "=&r"(go), "=&r"(left), "+r"(passes)
        : "r"(flag), "r"(seen)
        : "memory");
    return passes;
}

static void set_sr(unsigned int value) { __asm__ volatile("mtc0 %0, $12" : : "r"(value)); }

int main(void) {
    volatile unsigned int *vector = (volatile unsigned int *)0x80000080;
    unsigned int handler = (unsigned int)idle_handler;
    /* lui k0, hi; addiu k0, k0, lo; jr k0; nop (addiu sign-extends lo, so hi is rounded up). */
    vector[0] = 0x3C1A0000u | (((handler >> 16) + ((handler >> 15) & 1u)) & 0xFFFFu);
    vector[1] = 0x275A0000u | (handler & 0xFFFFu);
    vector[2] = 0x03400008u;
    vector[3] = 0;

    COUNT = 0;
    I_STAT = 0;
    I_MASK = 1;
    set_sr(0x401);
    unsigned int seen = wait_flag(&COUNT);
    *(volatile unsigned int *)IDLE_LEFT_ADDR = countdown(&COUNT, seen, IDLE_LONG_PASSES);
    *(volatile unsigned int *)IDLE_RAN_OUT_ADDR = countdown(&COUNT, COUNT, IDLE_SHORT_PASSES);
    set_sr(0);
    I_MASK = 0;
    return (int)COUNT;
}
