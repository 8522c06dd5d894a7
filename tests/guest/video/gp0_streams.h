/* What gp0_streams draws, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_GP0_STREAMS_H
#define PSXZORV_TESTS_GUEST_GP0_STREAMS_H

#include "../guest.h"

/* Written once the program runs, after it cleared the two counters below. */
#define STREAMS_MAGIC_ADDR GUEST_BUFFER_ADDR
#define STREAMS_MAGIC 0x47503053
/* The host raises GO to let batch GO - 1 be drawn; the program sets DONE to b + 1 once batch b is
   in VRAM. */
#define STREAMS_GO_ADDR (GUEST_BUFFER_ADDR + 4)
#define STREAMS_DONE_ADDR (GUEST_BUFFER_ADDR + 8)

/* A batch draws one stream into each 128 x 128 tile of VRAM x 0..767: 6 columns, 4 rows, tile t at
   x = (t % 6) * 128, y = (t / 6) * 128. Stream s = batch * STREAMS_TILES + t is of kind
   s % STREAMS_KINDS and seed s / STREAMS_KINDS. Textures and palettes stay at x 768..1023. */
#define STREAMS_TILE 128
#define STREAMS_TILE_COLUMNS 6
#define STREAMS_TILES 24

#define STREAMS_KIND_FLAT_TRIANGLES 0
#define STREAMS_KIND_GOURAUD_TRIANGLES 1
#define STREAMS_KIND_UNTEXTURED_QUADS 2
#define STREAMS_KIND_TEXTURED_TRIANGLES 3
#define STREAMS_KIND_TEXTURED_QUADS 4
#define STREAMS_KIND_TEXTURE_WINDOWS 5
#define STREAMS_KIND_LINES 6
#define STREAMS_KIND_POLYLINES 7
#define STREAMS_KIND_RECTANGLES 8
#define STREAMS_KIND_TRANSFERS 9
#define STREAMS_KIND_TEXTURED_SHAPES 10
#define STREAMS_KINDS 11

#endif
