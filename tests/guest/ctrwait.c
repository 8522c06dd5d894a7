/* ctrwait: waits in polling loops on each root counter's count until it reaches a bound: counter 2
   on the system clock and on its eighths, counter 0 on the dot clock, with counter 1 on the system
   clock timing each wait; prints the count each loop last read and the cycles the wait took. */
#define REG(a) (*(volatile unsigned int *)(a))
#define T0_MODE REG(0x1F801104)
#define T1_VALUE REG(0x1F801110)
#define T1_MODE REG(0x1F801114)
#define T2_MODE REG(0x1F801124)

int bios_printf(const char *format, ...);

/* Re-reads the count at `count` until it is at least `bound`; returns the last count read. */
static unsigned int wait_count(unsigned int count, unsigned int bound) {
    unsigned int seen, below;
    __asm__ volatile(
        ".set push\n.set noreorder\n"
        "1:  lhu   %0, 0(%2)\n"
        "    nop\n"
        "    sltu  %1, %0, %3\n"
        "    bne   %1, $zero, 1b\n"
        "    nop\n"
        ".set pop\n"
        : "=&r"(seen), "=&r"(below)
        : "r"(count), "r"(bound)
        : "memory");
    return seen;
}

struct Wait {
    const char *name;
    unsigned int mode_address, mode, bound;
};

int main(void) {
    static const struct Wait waits[] = {
        {"system-clock", 0x1F801124u, 0x0000u, 40000u},
        {"eighths", 0x1F801124u, 0x0200u, 6000u},
        {"dot-clock", 0x1F801104u, 0x0100u, 9000u},
    };
    unsigned int i;
    for (i = 0; i < sizeof waits / sizeof waits[0]; ++i) {
        const struct Wait *w = &waits[i];
        unsigned int seen, cycles;
        REG(w->mode_address) = w->mode; /* a mode write sets the count to 0 */
        T1_MODE = 0;
        seen = wait_count(w->mode_address - 4u, w->bound);
        cycles = T1_VALUE & 0xFFFFu;
        bios_printf("ctrwait: %s bound=%u seen=%u cycles=%u\n", w->name, w->bound, seen, cycles);
    }
    T0_MODE = 0;
    T2_MODE = 0;
    bios_printf("ctrwait: done\n");
    return 0;
}
