/* The GTE as a camera: its rotation, translation and projection set in one go, and three vertices
   projected by RTPT with their winding from NCLIP. Shared by the demo's scene and the cube that the
   guest test programs draw. */
#ifndef PSXZORV_DEMO_GTE_VIEW_H
#define PSXZORV_DEMO_GTE_VIEW_H

#define CTC2(value, reg) __asm__ volatile("ctc2 %0, $" #reg "\n\tnop" : : "r"(value))
#define MTC2(value, reg) __asm__ volatile("mtc2 %0, $" #reg "\n\tnop" : : "r"(value))
#define MFC2(out, reg) __asm__ volatile("mfc2 %0, $" #reg "\n\tnop" : "=r"(out))

typedef struct {
    short x, y, z;
} Vec;

/* A GTE or GP0 pair of 16-bit halves: x low, y high. */
static inline unsigned int xy(int x, int y) { return (unsigned int)(x & 0xFFFF) | (unsigned int)y << 16; }

/* The rotation (rows m1, m2, m3, 4.12 fixed point), the translation (0, 0, tz) and the projection
   distance h onto a 320 x 240 screen centred at (160, 120). */
static inline __attribute__((always_inline)) void gte_set_view(int m11, int m12, int m13, int m21, int m22, int m23,
                                                               int m31, int m32, int m33, int tz, int h) {
    CTC2(xy(m11, m12), 0);
    CTC2(xy(m13, m21), 1);
    CTC2(xy(m22, m23), 2);
    CTC2(xy(m31, m32), 3);
    CTC2(m33, 4);
    CTC2(0, 5);
    CTC2(0, 6);
    CTC2(tz, 7);
    CTC2(160 << 16, 24);
    CTC2(120 << 16, 25);
    CTC2(h, 26);
}

/* Projects three vertices (RTPT) into sxy and returns NCLIP's result: positive when the triangle
   runs clockwise on the screen, negative when anticlockwise. */
static __attribute__((noinline, unused)) int gte_project(const Vec *a, const Vec *b, const Vec *c, unsigned int sxy[3]) {
    int area;
    MTC2(xy(a->x, a->y), 0);
    MTC2(a->z, 1);
    MTC2(xy(b->x, b->y), 2);
    MTC2(b->z, 3);
    MTC2(xy(c->x, c->y), 4);
    MTC2(c->z, 5);
    __asm__ volatile("nop\n\tnop\n\tcop2 0x0280030\n\tnop\n\tnop\n\tcop2 0x1400006\n\tnop\n\tnop");
    MFC2(area, 24);
    MFC2(sxy[0], 12);
    MFC2(sxy[1], 13);
    MFC2(sxy[2], 14);
    return area;
}

#endif
