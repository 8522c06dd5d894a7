/* The demo disc's program: prints through the BIOS, sets up the display, draws a scene with a
   texture read from the disc, waits for vertical blanks through the BIOS's events, reads the scene
   back through GPUREAD and prints its CRC-32; then shows the 3D scene below it in VRAM. */
#include "bios_calls.h"
#include "cube.h"
#include "scene.h"

#define GP0 (*(volatile unsigned int *)0x1F801810)
#define GP1 (*(volatile unsigned int *)0x1F801814)
#define GPUREAD GP0
#define GPUSTAT GP1
#define I_MASK (*(volatile unsigned int *)0x1F801074)

#define GPU_READY_FOR_COMMAND (1u << 26)
#define GPU_READY_TO_SEND (1u << 27)
#define POLL_LIMIT 1000000u

/* Root counter 3 (vertical blank) interrupt event, marked ready by the BIOS's handler. */
#define VBLANK_CLASS 0xF2000003u
#define VBLANK_SPEC 0x0002u
#define EVENT_MODE_READY 0x2000u

extern unsigned int demo_entry_sp, demo_entry_gp;

static unsigned short texture[TEXTURE_W * TEXTURE_H];

static void gpu_wait(unsigned int bit) {
    for (unsigned int n = 0; n < POLL_LIMIT && !(GPUSTAT & bit); ++n) {
    }
}

static void gp0(unsigned int word) { GP0 = word; }
static void command(unsigned int word) {
    gpu_wait(GPU_READY_FOR_COMMAND);
    GP0 = word;
}
static unsigned int xy(int x, int y) { return ((unsigned int)y << 16) | ((unsigned int)x & 0xFFFFu); }

static void display_setup(void) {
    GP1 = 0x00000000;              /* reset */
    GP1 = 0x08000001;              /* 320 x 240, NTSC, 15-bit */
    GP1 = 0x05000000;              /* display area at (0, 0) */
    GP1 = 0x06C60260;              /* horizontal range */
    GP1 = 0x07042018;              /* vertical range */
    command(0xE1000000 | TEXTURE_PAGE);
    command(0xE3000000);           /* drawing area top left (0, 0) */
    command(0xE4000000 | ((SCENE_H - 1) << 10) | (SCENE_W - 1));
    command(0xE5000000);           /* drawing offset (0, 0) */
    GP1 = 0x03000000;              /* display on */
}

static void fill(int x, int y, int w, int h, unsigned int color) {
    command(0x02000000 | color);
    gp0(xy(x, y));
    gp0(xy(w, h));
}

static void upload_texture(void) {
    command(0xA0000000);
    gp0(xy(TEXTURE_X, TEXTURE_Y));
    gp0(xy(TEXTURE_W, TEXTURE_H));
    const unsigned int *words = (const unsigned int *)texture;
    for (int i = 0; i < TEXTURE_W * TEXTURE_H / 2; ++i) gp0(words[i]);
}

static void draw_scene(void) {
    static const struct { int x, y; unsigned int color; } shaded[3] = SCENE_SHADED;
    static const struct { int x, y, u, v; } textured[3] = SCENE_TEXTURED;

    fill(0, 0, SCENE_W, SCENE_H, SCENE_BACKGROUND);
    fill(SCENE_PANEL_X, SCENE_PANEL_Y, SCENE_PANEL_W, SCENE_PANEL_H, SCENE_PANEL);

    command(0x30000000 | shaded[0].color);
    gp0(xy(shaded[0].x, shaded[0].y));
    for (int i = 1; i < 3; ++i) {
        gp0(shaded[i].color);
        gp0(xy(shaded[i].x, shaded[i].y));
    }

    upload_texture();

    command(0x25808080); /* raw-textured triangle */
    gp0(xy(textured[0].x, textured[0].y));
    gp0((unsigned int)(textured[0].v << 8 | textured[0].u)); /* CLUT unused by 15-bit texels */
    gp0(xy(textured[1].x, textured[1].y));
    gp0((unsigned int)TEXTURE_PAGE << 16 | (unsigned int)(textured[1].v << 8 | textured[1].u));
    gp0(xy(textured[2].x, textured[2].y));
    gp0((unsigned int)(textured[2].v << 8 | textured[2].u));

    command(0x65808080); /* raw-textured sprite */
    gp0(xy(SCENE_SPRITE_X, SCENE_SPRITE_Y));
    gp0(0);
    gp0(xy(TEXTURE_W, TEXTURE_H));
}

static int wait_vblanks(int count) {
    const unsigned int event = OpenEvent(VBLANK_CLASS, VBLANK_SPEC, EVENT_MODE_READY, 0);
    if (event == 0xFFFFFFFFu) return 0;
    EnableEvent(event);
    I_MASK = I_MASK | 1u;
    int seen = 0;
    while (seen < count) {
        if (TestEvent(event)) ++seen;
    }
    I_MASK = I_MASK & ~1u;
    DisableEvent(event);
    CloseEvent(event);
    return seen;
}

static unsigned int crc32_step(unsigned int crc, unsigned int byte) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    return crc;
}

/* CRC-32 of the scene's VRAM block as GPUREAD delivers it (two pixels a word, little-endian). */
static unsigned int read_back_crc(void) {
    command(0x01000000); /* clear the cache */
    command(0xC0000000);
    gp0(xy(0, 0));
    gp0(xy(SCENE_W, SCENE_H));
    gpu_wait(GPU_READY_TO_SEND);
    unsigned int crc = 0xFFFFFFFFu;
    for (int i = 0; i < SCENE_W * SCENE_H / 2; ++i) {
        const unsigned int word = GPUREAD;
        for (int b = 0; b < 4; ++b) crc = crc32_step(crc, (word >> (8 * b)) & 0xFFu);
    }
    return ~crc;
}

int main(void) {
    printf("demo: hello from the demo disc (sp=%08x gp=%08x)\n", demo_entry_sp, demo_entry_gp);

    const int fd = open(TEXTURE_FILE, 1);
    const int got = fd < 0 ? -1 : read(fd, texture, sizeof texture);
    if (fd >= 0) close(fd);
    if (got != (int)sizeof texture) {
        printf("demo: cannot read %s (%d)\n", TEXTURE_FILE, got);
        return 1;
    }
    printf("demo: texture %d bytes\n", got);

    display_setup();
    draw_scene();
    printf("demo: waited %d vertical blanks\n", wait_vblanks(SCENE_VBLANKS));
    printf("demo: vram crc=%08x\n", read_back_crc());
    cube_scene();
    return 0;
}
