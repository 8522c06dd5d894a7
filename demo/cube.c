/* The demo's 3D scene: a cube of six flat-coloured faces turning above a checkered floor, every
   vertex projected by the GTE (RTPT), faces turned away culled by NCLIP, drawn into two buffers
   shown in turn at 30 pictures a second. As a game does, each triangle is a packet in RAM whose
   vertices the GTE stores there itself (SWC2), sent to GP0 by linked-list DMA, so precise geometry
   can follow every vertex from the GTE to the GPU. Interrupts stay off: vertical blanks and the pad
   are polled. */
#include "cube.h"
#include "gte_view.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)
#define GPUSTAT GP1
#define I_STAT REG(0x1F801070)
#define I_MASK REG(0x1F801074)
#define SIO_DATA (*(volatile unsigned char *)0x1F801040)
#define SIO_STAT (*(volatile unsigned short *)0x1F801044)
#define SIO_CTRL (*(volatile unsigned short *)0x1F80104A)
#define D2_MADR REG(0x1F8010A0)
#define D2_BCR REG(0x1F8010A4)
#define D2_CHCR REG(0x1F8010A8)
#define DPCR REG(0x1F8010F0)

#define GPU_READY_FOR_COMMAND (1u << 26)
#define PAD_START 0x0008u
#define PAD_NONE 0xFFFFu
/* An answering pad acknowledges each byte within a few hundred polls; without one the poll stops
   at the first byte. */
#define SIO_SPINS 4000

#define STEPS 64
/* cos and sin of k x 2 pi / 64, and of the 0.45 rad tilt, 4.12 fixed point. */
static const short k_cos[STEPS] = {
    4096,  4076,  4017,  3920,  3784,  3612,  3406,  3166,  2896,  2598,  2276,  1931,  1567,
    1189,  799,   401,   0,     -401,  -799,  -1189, -1567, -1931, -2276, -2598, -2896, -3166,
    -3406, -3612, -3784, -3920, -4017, -4076, -4096, -4076, -4017, -3920, -3784, -3612, -3406,
    -3166, -2896, -2598, -2276, -1931, -1567, -1189, -799,  -401,  0,     401,   799,   1189,
    1567,  1931,  2276,  2598,  2896,  3166,  3406,  3612,  3784,  3920,  4017,  4076};
#define TILT_COS 3688
#define TILT_SIN 1782

/* The camera: the cube's centre in front of it, the floor below. */
#define CUBE_DEPTH 1500
#define CUBE_HALF 260
#define FOCAL 300
#define FLOOR_Y 420
#define FLOOR_TILE 400
#define FLOOR_COLUMNS 16
#define FLOOR_ROWS 8
#define FLOOR_NEAR 700

/* GP0 colours 0xBBGGRR. */
#define SKY 0x00A06030u
static const unsigned int k_face[6] = {0x002020E0u, 0x0020C0F0u, 0x0040D040u, 0x00D0A020u, 0x00C040C0u, 0x00F0F0F0u};
static const unsigned int k_floor[2] = {0x00306028u, 0x00204018u};

/* A command word once the GPU can take one (its parameters follow at once). */
static __attribute__((noinline)) void command(unsigned int word) {
    for (unsigned int n = 0; n < 100000u && !(GPUSTAT & GPU_READY_FOR_COMMAND); ++n) {
    }
    GP0 = word;
}

static int sin_of(int k) { return k_cos[(k + 3 * STEPS / 4) % STEPS]; }
static int cos_of(int k) { return k_cos[k % STEPS]; }

/* The GTE's view with the demo's projection distance. */
static __attribute__((noinline)) void set_view(int m11, int m12, int m13, int m21, int m22, int m23, int m31, int m32, int m33, int tz) {
    gte_set_view(m11, m12, m13, m21, m22, m23, m31, m32, m33, tz, FOCAL);
}

/* One flat triangle as a linked-list node: the tag (four words follow, end of the list), the
   command with its colour and the three screen vertices. */
static unsigned int s_packet[5];

/* Projects three vertices (RTPT) straight into the packet's vertex words (SWC2) and returns NCLIP's
   result, positive when the triangle runs clockwise on the screen. */
static __attribute__((noinline)) int project_into_packet(const Vec *a, const Vec *b, const Vec *c) {
    int area;
    unsigned int *v = &s_packet[2];
    MTC2(xy(a->x, a->y), 0);
    MTC2(a->z, 1);
    MTC2(xy(b->x, b->y), 2);
    MTC2(b->z, 3);
    MTC2(xy(c->x, c->y), 4);
    MTC2(c->z, 5);
    __asm__ volatile("nop\n\tnop\n\tcop2 0x0280030\n\tnop\n\tnop\n\tcop2 0x1400006\n\tnop\n\tnop");
    MFC2(area, 24);
    __asm__ volatile("swc2 $12, 0(%0)\n\tswc2 $13, 4(%0)\n\tswc2 $14, 8(%0)" : : "r"(v) : "memory");
    return area;
}

/* Sends the packet's triangle in `colour` by DMA and waits until the GPU has it all. */
static __attribute__((noinline)) void flat_triangle(unsigned int colour) {
    s_packet[0] = 0x04FFFFFFu;
    s_packet[1] = 0x20000000u | colour;
    for (unsigned int n = 0; n < 100000u && !(GPUSTAT & GPU_READY_FOR_COMMAND); ++n) {
    }
    D2_MADR = (unsigned int)s_packet & 0x00FFFFFFu;
    D2_BCR = 0;
    D2_CHCR = 0x00000401u; /* from RAM, linked list */
    D2_CHCR = 0x01000401u; /* start */
    for (unsigned int n = 0; n < 100000u && (D2_CHCR & 0x01000000u); ++n) {
    }
}

/* The cube's corners and its faces, each corner list anticlockwise seen from outside the cube. */
static const Vec k_corner[8] = {
    {-CUBE_HALF, -CUBE_HALF, -CUBE_HALF}, {CUBE_HALF, -CUBE_HALF, -CUBE_HALF}, {CUBE_HALF, CUBE_HALF, -CUBE_HALF},
    {-CUBE_HALF, CUBE_HALF, -CUBE_HALF},  {-CUBE_HALF, -CUBE_HALF, CUBE_HALF}, {CUBE_HALF, -CUBE_HALF, CUBE_HALF},
    {CUBE_HALF, CUBE_HALF, CUBE_HALF},    {-CUBE_HALF, CUBE_HALF, CUBE_HALF},
};
static const unsigned char k_quad[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {4, 5, 1, 0}, {3, 2, 6, 7}};

/* The floor in camera space: tiles from the near row on, left to right of the view. */
static __attribute__((noinline)) void draw_floor(void) {
    set_view(4096, 0, 0, 0, 4096, 0, 0, 0, 4096, 0);
    for (int r = FLOOR_ROWS - 1; r >= 0; --r)
        for (int c = 0; c < FLOOR_COLUMNS; ++c) {
            const short x0 = (short)((c - FLOOR_COLUMNS / 2) * FLOOR_TILE), x1 = (short)(x0 + FLOOR_TILE);
            const short z0 = (short)(FLOOR_NEAR + r * FLOOR_TILE), z1 = (short)(z0 + FLOOR_TILE);
            const Vec a = {x0, FLOOR_Y, z0}, b = {x1, FLOOR_Y, z0}, d = {x0, FLOOR_Y, z1}, e = {x1, FLOOR_Y, z1};
            const unsigned int colour = k_floor[(r + c) & 1];
            project_into_packet(&a, &b, &d);
            flat_triangle(colour);
            project_into_packet(&b, &e, &d);
            flat_triangle(colour);
        }
}

/* The cube turned by step k about its vertical axis, then tilted so that its top shows. */
static __attribute__((noinline)) void draw_cube(int k) {
    const int c = cos_of(k), s = sin_of(k);
    set_view(c, 0, s, s * TILT_SIN >> 12, TILT_COS, -(c * TILT_SIN >> 12), -(s * TILT_COS >> 12), TILT_SIN,
             c * TILT_COS >> 12, CUBE_DEPTH);
    /* A face turned towards the camera runs clockwise on the screen: NCLIP positive. */
    for (int f = 0; f < 6; ++f) {
        const Vec *a = &k_corner[k_quad[f][0]], *b = &k_corner[k_quad[f][1]];
        const Vec *cc = &k_corner[k_quad[f][2]], *d = &k_corner[k_quad[f][3]];
        if (project_into_packet(a, b, cc) > 0) flat_triangle(k_face[f]);
        if (project_into_packet(a, cc, d) > 0) flat_triangle(k_face[f]);
    }
}

static __attribute__((noinline)) void wait_vblank(void) {
    I_STAT = ~1u;
    while (!(I_STAT & 1u)) {
    }
}

/* Port 1's buttons, active low; PAD_NONE without a pad. Every byte but the last waits for the
   pad's acknowledge. */
static __attribute__((noinline)) unsigned int poll_buttons(void) {
    static const unsigned char k_request[5] = {0x01, 0x42, 0x00, 0x00, 0x00};
    unsigned int buttons = 0;
    SIO_CTRL = 0x1003u; /* TX enable, select port 1, acknowledge interrupt */
    for (int i = 0; i < 5; ++i) {
        int spins = 0;
        SIO_DATA = k_request[i];
        while (!(SIO_STAT & 2u) && ++spins < SIO_SPINS) {
        }
        buttons = buttons >> 8 | (unsigned int)SIO_DATA << 8;
        if (i == 4) break;
        while (!(I_STAT & 0x80u) && ++spins < SIO_SPINS) {
        }
        if (spins >= SIO_SPINS) {
            buttons = PAD_NONE;
            break;
        }
        I_STAT = ~0x80u;
        SIO_CTRL = (unsigned short)(SIO_CTRL | 0x10u);
    }
    SIO_CTRL = 0;
    return buttons & 0xFFFFu;
}

int cube_scene(void) {
    unsigned int sr, saved_sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(saved_sr));
    sr = (saved_sr | 0x40000000u) & ~1u; /* coprocessor 2 usable, interrupts off */
    __asm__ volatile("mtc0 %0, $12\n\tnop" : : "r"(sr));
    const unsigned int saved_mask = I_MASK;
    I_MASK = 0x81u; /* vertical blank and the serial port, polled */
    GP1 = 0x04000002u; /* DMA from RAM to GP0 */
    DPCR |= 0x800u;    /* GPU channel on */

    int shown = 0, watching = 0;
    for (int frame = 0; watching || frame < CUBE_SCENE_FRAMES; ++frame) {
        const unsigned int back = (frame & 1) ? 320u : 0u;
        command(0xE1000400u); /* drawing into the displayed area allowed */
        command(0xE3000000u | CUBE_BUFFER_Y << 10 | back);
        command(0xE4000000u | (CUBE_BUFFER_Y + 239u) << 10 | (back + 319u));
        command(0xE5000000u | CUBE_BUFFER_Y << 11 | back);
        command(0x02000000u | SKY);
        GP0 = xy((int)back, CUBE_BUFFER_Y);
        GP0 = xy(320, 240);
        draw_floor();
        draw_cube(frame);
        wait_vblank();
        wait_vblank();
        GP1 = 0x05000000u | CUBE_BUFFER_Y << 10 | back; /* show it */
        ++shown;
        const unsigned int buttons = poll_buttons();
        if (buttons != PAD_NONE) { /* a pad with a button held */
            if (!(buttons & PAD_START)) break;
            watching = 1;
        }
    }

    I_STAT = ~0x81u;
    I_MASK = saved_mask;
    __asm__ volatile("mtc0 %0, $12\n\tnop" : : "r"(saved_sr));
    return shown;
}
