/* refdraw: draws fills, flat polygons, a 4-bit textured sprite and polygon, rectangles, lines and a
   VRAM copy, reads the 256 x 128 block at (0, 0) back through GPUREAD and prints its CRC-32 with the
   BIOS's printf, then a line that it is done. Every command waits for the GPU to take it. */
#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)
#define GPUSTAT REG(0x1F801814)
#define GPUREAD REG(0x1F801810)

#define READY_FOR_COMMAND (1u << 26)
#define READY_TO_SEND (1u << 27)

int bios_printf(const char *format, ...);

static void wait_for(unsigned int bit) {
    while (!(GPUSTAT & bit)) {
    }
}

/* One command: its first word once the GPU is ready, the rest straight after. */
static void command(const unsigned int *words, unsigned int count) {
    unsigned int i;
    wait_for(READY_FOR_COMMAND);
    for (i = 0; i < count; ++i) GP0 = words[i];
}

/* A 16 x 16 4-bit texture at (640, 0), index (u + v) & 15, and its CLUT at (0, 480). */
static void upload_texture(void) {
    static const unsigned int head[] = {0xA0000000u, 640u, (16u << 16) | 4u};
    static const unsigned int clut_head[] = {0xA0000000u, 480u << 16, (1u << 16) | 16u};
    unsigned int v, c, n, i;
    command(head, 3);
    for (v = 0; v < 16; ++v) {
        for (c = 0; c < 4; c += 2) {
            unsigned int word = 0;
            for (n = 0; n < 8; ++n) word |= ((4 * c + n + v) & 15u) << (4 * n);
            GP0 = word;
        }
    }
    command(clut_head, 3);
    for (i = 0; i < 16; i += 2) {
        const unsigned int a = i == 0 ? 0 : (2 * i) | (31 - 2 * i) << 5 | i << 10;
        const unsigned int b = (2 * i + 2) | (29 - 2 * i) << 5 | (i + 1) << 10;
        GP0 = a | b << 16;
    }
}

static unsigned int crc32_step(unsigned int crc, unsigned int byte) {
    int k;
    crc ^= byte;
    for (k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return crc;
}

static unsigned int read_back_crc(void) {
    static const unsigned int read[] = {0x01000000u, 0xC0000000u, 0, (128u << 16) | 256u};
    unsigned int crc = 0xFFFFFFFFu, i;
    int b;
    command(read, 1);
    command(read + 1, 3);
    wait_for(READY_TO_SEND);
    for (i = 0; i < 256u * 128u / 2u; ++i) {
        const unsigned int word = GPUREAD;
        for (b = 0; b < 4; ++b) crc = crc32_step(crc, (word >> (8 * b)) & 0xFFu);
    }
    return ~crc;
}

#define XY(x, y) ((unsigned int)(y) << 16 | (unsigned int)(x))

int main(void) {
    static const unsigned int setup[] = {0xE1000000u | 10u, 0xE2000000u, 0xE3000000u,
                                         0xE4000000u | (127u << 10) | 255u, 0xE5000000u, 0xE6000000u};
    static const unsigned int scene[] = {
        0x02203040u, XY(0, 0), XY(256, 128),                                            /* background fill */
        0x200000FFu, XY(10, 10), XY(90, 20), XY(30, 70),                                /* flat triangle */
        0x2200FF00u, XY(60, 15), XY(120, 40), XY(50, 90),                               /* semi-transparent */
        0x2800FFFFu, XY(140, 10), XY(200, 12), XY(138, 60), XY(203, 58),                /* flat quad */
        0x7C808080u, XY(20, 100), 480u << 22,                                           /* 16 x 16 sprite */
        0x2C808080u, XY(60, 96), 480u << 22, XY(76, 96), (10u << 16) | 16u, XY(60, 112), 16u << 8,
        XY(76, 112), 0x1010u,                                                           /* textured quad */
        0x60FF8000u, XY(150, 80), XY(30, 9),                                            /* rectangle */
        0x40FFFFFFu, XY(160, 100), XY(250, 127),                                        /* line */
        0x80000000u, XY(10, 10), XY(220, 90), XY(16, 16),                               /* VRAM copy */
    };
    static const unsigned int lengths[] = {3, 4, 4, 5, 3, 9, 3, 3, 4};
    unsigned int i, at = 0;
    GP1 = 0x00000000u;
    for (i = 0; i < sizeof setup / sizeof setup[0]; ++i) command(setup + i, 1);
    upload_texture();
    for (i = 0; i < sizeof lengths / sizeof lengths[0]; ++i) {
        command(scene + at, lengths[i]);
        at += lengths[i];
    }
    bios_printf("refdraw: crc=%08x\n", read_back_crc());
    bios_printf("refdraw: done\n");
    return 0;
}
