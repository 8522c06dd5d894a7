/* gp0_streams: seeded random GP0 streams, one into each 128 x 128 VRAM tile, a batch of tiles at a
   time as the host allows: every primitive kind, semi-transparency mode, dithering, mask setting,
   texture depth and window, and textured shapes whose coordinates follow their rectangle, over a
   random background with random mask bits. */
#include "gp0_streams.h"

#define REG(a) (*(volatile unsigned int *)(a))
#define GP0 REG(0x1F801810)
#define GP1 REG(0x1F801814)

static unsigned int rng;

static unsigned int rnd(void) {
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return rng;
}

static unsigned int below(unsigned int n) { return rnd() % n; }

static void seed(unsigned int kind, unsigned int number) {
    unsigned int i;
    rng = 0x9E3779B9u ^ (kind * 0x85EBCA6Bu) ^ (number * 0xC2B2AE35u);
    if (rng == 0) rng = 1;
    for (i = 0; i < 8; ++i) rnd();
}

/* A texel or background word: some fully transparent, the mask bit random. */
static unsigned int random_pixel(void) {
    const unsigned int r = rnd();
    return (r & 7) == 0 ? 0 : (r >> 8) & 0xFFFF;
}

static void upload(unsigned int x, unsigned int y, unsigned int w, unsigned int h) {
    unsigned int i, words = (w * h + 1) / 2;
    GP0 = 0xA0000000;
    GP0 = y << 16 | x;
    GP0 = h << 16 | w;
    for (i = 0; i < words; ++i) GP0 = random_pixel() | random_pixel() << 16;
}

static unsigned int tile_x, tile_y;

/* A vertex relative to the tile's drawing offset: mostly around the tile, sometimes far out so
   that large primitives cross the drawing area. */
static unsigned int vertex(void) {
    int x, y;
    if (below(8) == 0) {
        x = (int)below(900) - 380;
        y = (int)below(500) - 180;
    } else {
        x = (int)below(176) - 24;
        y = (int)below(176) - 24;
    }
    return ((unsigned int)y & 0x7FF) << 16 | ((unsigned int)x & 0x7FF);
}

static unsigned int colour(void) { return rnd() & 0xFFFFFF; }

/* A texture page field: 4-bit pages 12..15, 8-bit 12..14, 15-bit 12, so that no page reaches past
   VRAM x 1023 into the tiles; the semi-transparency mode random. */
static unsigned int texpage(void) {
    const unsigned int depth = below(3);
    const unsigned int page = 12 + (depth == 0 ? below(4) : depth == 1 ? below(3) : 0);
    return page | below(4) << 5 | depth << 7;
}

/* A palette field: x 768..1008 (768 for 8-bit pages), y 256..511. */
static unsigned int clut(unsigned int page) {
    const unsigned int x = ((page >> 7) & 3) == 1 ? 48 : 48 + below(16);
    return x | (256 + below(256)) << 6;
}

static unsigned int uv(void) { return rnd() & 0xFFFF; }

/* Draw mode, mask setting and, for the texture-window streams, the window. */
static void random_modes(int window) {
    GP0 = 0xE1000000 | texpage() | (below(2) << 9) | 1u << 10;
    GP0 = 0xE6000000 | below(4);
    if (window) GP0 = 0xE2000000 | (rnd() & 0xFFFFF);
}

static void polygon(unsigned int command) {
    const unsigned int corners = (command & 0x08) ? 4 : 3;
    const unsigned int gouraud = command & 0x10, textured = command & 0x04;
    unsigned int i, page = texpage();
    GP0 = command << 24 | colour();
    for (i = 0; i < corners; ++i) {
        if (i > 0 && gouraud) GP0 = colour();
        GP0 = vertex();
        if (textured) GP0 = (i == 0 ? clut(page) : i == 1 ? page : 0) << 16 | uv();
    }
}

/* A textured triangle or quad whose texture coordinates follow its rectangle (corners top-left,
   top-right, bottom-left, bottom-right): mapped one to one, stretched, mirrored or turned a quarter,
   and wrapping past either end of the page. */
static void textured_shape(void) {
    const unsigned int command = (below(2) ? 0x2C : 0x24) | below(2) << 4 | below(4);
    const unsigned int corners = (command & 0x08) ? 4 : 3, gouraud = command & 0x10;
    const unsigned int w = 1 + below(below(3) == 0 ? 16 : 140), h = 1 + below(below(3) == 0 ? 16 : 140);
    const int x = (int)below(160) - 24, y = (int)below(160) - 24;
    const unsigned int shape = below(4), u = below(256), v = below(256);
    const int du = shape == 0 ? (int)w : shape == 1 ? 1 + (int)below(255) : (below(2) ? 1 : -1) * (1 + (int)below(255));
    const int dv = shape == 0 ? (int)h : shape == 1 ? 1 + (int)below(255) : (below(2) ? 1 : -1) * (1 + (int)below(255));
    unsigned int i, page = texpage();
    GP0 = command << 24 | (below(2) ? 0x808080 : colour());
    for (i = 0; i < corners; ++i) {
        const unsigned int right = i & 1, down = i >> 1;
        const int a = right ? du : 0, b = down ? dv : 0;
        const unsigned int tu = (unsigned int)((int)u + (shape == 3 ? b : a)) & 255;
        const unsigned int tv = (unsigned int)((int)v + (shape == 3 ? a : b)) & 255;
        if (i > 0 && gouraud) GP0 = colour();
        GP0 = ((unsigned int)(y + (int)(down * h)) & 0x7FF) << 16 | ((unsigned int)(x + (int)(right * w)) & 0x7FF);
        GP0 = (i == 0 ? clut(page) : i == 1 ? page : 0) << 16 | tv << 8 | tu;
    }
}

static void line(unsigned int command) {
    const unsigned int gouraud = command & 0x10;
    unsigned int i, points = (command & 0x08) ? 2 + below(5) : 2;
    GP0 = command << 24 | colour();
    for (i = 0; i < points; ++i) {
        if (i > 0 && gouraud) GP0 = colour();
        GP0 = vertex();
    }
    if (command & 0x08) GP0 = 0x55555555;
}

static void rectangle(unsigned int command) {
    GP0 = command << 24 | colour();
    GP0 = vertex();
    if (command & 0x04) GP0 = clut(0x80) << 16 | uv(); /* x 768: fits an 8-bit page too */
    if ((command & 0x18) == 0) GP0 = (1 + below(140)) << 16 | (1 + below(140));
}

/* A fill, a copy or an upload inside the tile (these take VRAM coordinates, no offset). */
static void transfer(void) {
    const unsigned int what = below(3);
    if (what == 0) {
        const unsigned int x = below(8) * 16, y = below(128);
        GP0 = 0x02000000 | colour();
        GP0 = (tile_y + y) << 16 | (tile_x + x);
        GP0 = (1 + below(128 - y)) << 16 | (1 + below(128 - x));
    } else if (what == 1) {
        const unsigned int w = 1 + below(64), h = 1 + below(64);
        GP0 = 0x80000000;
        GP0 = (tile_y + below(129 - h)) << 16 | (tile_x + below(129 - w));
        GP0 = (tile_y + below(129 - h)) << 16 | (tile_x + below(129 - w));
        GP0 = h << 16 | w;
    } else {
        const unsigned int w = 1 + below(32), h = 1 + below(32);
        upload(tile_x + below(129 - w), tile_y + below(129 - h), w, h);
    }
}

static void primitive(unsigned int kind) {
    static const unsigned int textured[] = {0x24, 0x25, 0x26, 0x27, 0x34, 0x36, 0x2C, 0x2D, 0x2E, 0x2F, 0x3C, 0x3E,
                                            0x64, 0x65, 0x66, 0x67, 0x74, 0x7C, 0x6C};
    switch (kind) {
        case STREAMS_KIND_FLAT_TRIANGLES: polygon(0x20 | below(2) << 1); break;
        case STREAMS_KIND_GOURAUD_TRIANGLES: polygon(0x30 | below(2) << 1); break;
        case STREAMS_KIND_UNTEXTURED_QUADS: polygon(0x28 | below(2) << 4 | below(2) << 1); break;
        case STREAMS_KIND_TEXTURED_TRIANGLES: polygon(0x24 | below(2) << 4 | below(4)); break;
        case STREAMS_KIND_TEXTURED_QUADS: polygon(0x2C | below(2) << 4 | below(4)); break;
        case STREAMS_KIND_TEXTURE_WINDOWS: {
            const unsigned int command = textured[below(sizeof textured / sizeof textured[0])];
            if (command >= 0x60) rectangle(command); else polygon(command);
            break;
        }
        case STREAMS_KIND_LINES: line(0x40 | below(2) << 4 | below(2) << 1); break;
        case STREAMS_KIND_POLYLINES: line(0x48 | below(2) << 4 | below(2) << 1); break;
        case STREAMS_KIND_RECTANGLES: rectangle(0x60 | below(4) << 3 | below(2) << 2 | below(4)); break;
        case STREAMS_KIND_TEXTURED_SHAPES: textured_shape(); break;
        default: transfer(); break;
    }
}

static void stream(unsigned int number) {
    const unsigned int kind = number % STREAMS_KINDS;
    const unsigned int count = kind == STREAMS_KIND_LINES ? 24 : kind == STREAMS_KIND_TRANSFERS ? 16 : 10;
    unsigned int i;
    seed(kind, number / STREAMS_KINDS);
    GP0 = 0xE6000000;
    GP0 = 0xE2000000;
    upload(tile_x, tile_y, STREAMS_TILE, STREAMS_TILE);
    GP0 = 0xE3000000 | tile_y << 10 | tile_x;
    GP0 = 0xE4000000 | (tile_y + STREAMS_TILE - 1) << 10 | (tile_x + STREAMS_TILE - 1);
    GP0 = 0xE5000000 | tile_y << 11 | tile_x;
    random_modes(kind == STREAMS_KIND_TEXTURE_WINDOWS);
    for (i = 0; i < count; ++i) {
        if (below(3) == 0)
            random_modes(kind == STREAMS_KIND_TEXTURE_WINDOWS || (kind == STREAMS_KIND_TEXTURED_SHAPES && below(2)));
        primitive(kind);
    }
}

int main(void) {
    unsigned int batch, t;
    REG(STREAMS_GO_ADDR) = 0;
    REG(STREAMS_DONE_ADDR) = 0;
    GP1 = 0x00000000;                           /* reset */
    GP1 = 0x08000001;                           /* 320 wide, 15 bits */
    GP1 = 0x06000000 | 0xC60u << 12 | 0x260u;   /* horizontal range */
    GP1 = 0x07000000 | 256u << 10 | 16u;        /* vertical range */
    GP1 = 0x05000000;                           /* start at VRAM (0, 0) */
    GP1 = 0x03000000;                           /* display on */
    /* Textures and palettes: random words over x 768..1023, in 64-line uploads. */
    seed(STREAMS_KINDS, 0);
    for (t = 0; t < 512; t += 64) upload(768, t, 256, 64);
    REG(STREAMS_MAGIC_ADDR) = STREAMS_MAGIC;
    for (batch = 0;; ++batch) {
        while (REG(STREAMS_GO_ADDR) <= batch) {
        }
        for (t = 0; t < STREAMS_TILES; ++t) {
            tile_x = (t % STREAMS_TILE_COLUMNS) * STREAMS_TILE;
            tile_y = (t / STREAMS_TILE_COLUMNS) * STREAMS_TILE;
            stream(batch * STREAMS_TILES + t);
        }
        REG(STREAMS_DONE_ADDR) = batch + 1;
    }
    return 0;
}
