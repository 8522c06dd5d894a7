/* cube_draw: a textured cube turned in front of the camera, projected by the GTE's RTPT, culled
   by NCLIP and drawn through GP0 from the current drawing offset. */
#include "demo/gte_view.h"
#include "guest.h"
#include "gte_cube.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)

/* cos and sin of turn x 0.05 rad and of the 0.4 rad tilt, 4.12 fixed point. */
static const int turn_cos[CUBE_TURNS] = {4096, 4091, 4076, 4050, 4014, 3969, 3913, 3848};
static const int turn_sin[CUBE_TURNS] = {0, 205, 409, 612, 814, 1013, 1210, 1405};
#define TILT_COS 3773
#define TILT_SIN 1595

/* M = Ry(turn) Rx(tilt) into the GTE's rotation, the cube's centre into its translation. */
static void set_camera(int turn) {
    const int c = turn_cos[turn % CUBE_TURNS], s = turn_sin[turn % CUBE_TURNS];
    const int m11 = c, m12 = s * TILT_SIN >> 12, m13 = s * TILT_COS >> 12;
    const int m21 = 0, m22 = TILT_COS, m23 = -TILT_SIN;
    const int m31 = -s, m32 = c * TILT_SIN >> 12, m33 = c * TILT_COS >> 12;
    gte_set_view(m11, m12, m13, m21, m22, m23, m31, m32, m33, CUBE_DEPTH, CUBE_H);
}

static void triangle(const unsigned int sxy[3], unsigned int uv0, unsigned int uv1, unsigned int uv2) {
    GP0 = 0x24808080;
    GP0 = sxy[0];
    GP0 = uv0;
    GP0 = sxy[1];
    GP0 = 0x010Au << 16 | uv1; /* texture page (640, 0), 15-bit */
    GP0 = sxy[2];
    GP0 = uv2;
}

void cube_texture(void) {
    unsigned int x, y;
    GP0 = 0xA0000000;
    GP0 = CUBE_TEXTURE_X;
    GP0 = 32u << 16 | 32u;
    for (y = 0; y < 32; ++y)
        for (x = 0; x < 32; x += 2) GP0 = ((x ^ y) & 8) ? 0x7FFF7FFFu : 0x001F001Fu;
}

/* A point of face f at grid position (i, j). */
static Vec face_point(int f, int i, int j) {
    const int u = -CUBE_HALF + i * (2 * CUBE_HALF / CUBE_GRID), v = -CUBE_HALF + j * (2 * CUBE_HALF / CUBE_GRID);
    const int h = CUBE_HALF, sign = (f & 1) ? -1 : 1;
    Vec p;
    switch (f >> 1) {
    case 0: p.x = (short)(sign * h), p.y = (short)(sign * u), p.z = (short)v; break;
    case 1: p.x = (short)v, p.y = (short)(sign * h), p.z = (short)(sign * u); break;
    default: p.x = (short)(sign * u), p.y = (short)v, p.z = (short)(sign * h); break;
    }
    return p;
}

static unsigned int uv(int i, int j) { return (unsigned int)(i * 7) | (unsigned int)(j * 7) << 8; }

/* 1 when the grid's (i, j) order winds face f against its outward normal. */
static int mirrored(int f) {
    const Vec a = face_point(f, 0, 0), b = face_point(f, 1, 0), c = face_point(f, 0, 1);
    const Vec n = face_point(f, CUBE_GRID / 2, CUBE_GRID / 2);
    const int ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    const int cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return cx * n.x + cy * n.y + cz * n.z < 0;
}

int cube_draw(int turn) {
    unsigned int sxy[3];
    int f, i, j, drawn = 0;
    set_camera(turn);
    for (f = 0; f < 6; ++f) {
        const int m = mirrored(f);
        for (j = 0; j < CUBE_GRID; ++j)
            for (i = 0; i < CUBE_GRID; ++i) {
                const Vec a = face_point(f, i, j), b = face_point(f, i + 1, j);
                const Vec c = face_point(f, i, j + 1), d = face_point(f, i + 1, j + 1);
                /* Triangles (a, b, c) and (b, d, c), turned round on a mirrored face. NCLIP is
                   negative for one that faces the camera (wound as its face's outward normal). */
                if (gte_project(&a, m ? &c : &b, m ? &b : &c, sxy) < 0) {
                    triangle(sxy, uv(i, j), m ? uv(i, j + 1) : uv(i + 1, j), m ? uv(i + 1, j) : uv(i, j + 1));
                    ++drawn;
                }
                if (gte_project(&b, m ? &c : &d, m ? &d : &c, sxy) < 0) {
                    triangle(sxy, uv(i + 1, j), m ? uv(i, j + 1) : uv(i + 1, j + 1),
                             m ? uv(i + 1, j + 1) : uv(i, j + 1));
                    ++drawn;
                }
            }
    }
    return drawn;
}
