/* gputime: times two GP0 fills of different heights with root counter 2 on the system clock,
   from the fill's first word to GPUSTAT bit 26 (ready for a command), and prints both figures
   with the BIOS's printf, then a line that it is done. */
#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)
#define GPUSTAT REG(0x1F801814)
#define T2_VALUE REG(0x1F801120)
#define T2_MODE REG(0x1F801124)

int bios_printf(const char *format, ...);

static void wait_ready(void) {
    while (!(GPUSTAT & (1u << 26))) {
    }
}

/* Waits for the GPU, then lets it bank its drawing budget for a few hundred cycles. */
static void settle(void) {
    unsigned int i;
    wait_ready();
    for (i = 0; i < 300; ++i) (void)T2_VALUE;
}

static unsigned int time_fill(unsigned int rows) {
    unsigned int start, end;
    settle();
    T2_MODE = 0; /* system clock, free running */
    start = T2_VALUE & 0xFFFFu;
    GP0 = 0x02000000u;
    GP0 = 0;
    GP0 = (rows << 16) | 256u;
    wait_ready();
    end = T2_VALUE & 0xFFFFu;
    return (end - start) & 0xFFFFu;
}

int main(void) {
    unsigned int short_fill, long_fill;
    GP1 = 0x00000000u;
    GP0 = 0xE3000000u;
    GP0 = 0xE4000000u | (511u << 10) | 1023u;
    GP0 = 0xE5000000u;
    short_fill = time_fill(32);
    long_fill = time_fill(96);
    bios_printf("gputime: fill32=%u fill96=%u\n", short_fill, long_fill);
    bios_printf("gputime: done\n");
    return 0;
}
