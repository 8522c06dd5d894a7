/* What rects draws, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_RECTS_H
#define PSXZORV_TESTS_GUEST_RECTS_H

/* The host stores the display depth here before running: 0 for 15-bit, 1 for 24-bit. */
#define RECTS_MODE_ADDR GUEST_BUFFER_ADDR

/* 15-bit mode: two fills and one flat rectangle on a 320 x 240 display at VRAM (0, 0). */
#define RECTS_FILL1 0x0000FFu /* red, x 16..47, y 16..31 */
#define RECTS_FILL2 0xFF0000u /* blue, x 64..79, y 200..207 */
#define RECTS_FLAT 0x00FF00u  /* green, x 100..119, y 50..59 */

/* 24-bit mode: one uploaded block of 24-bit pixels, x 40..55, y 20..27, colour (10, 200, 30). */
#define RECTS_24_X 40
#define RECTS_24_Y 20
#define RECTS_24_W 16
#define RECTS_24_H 8
#define RECTS_24_R 10
#define RECTS_24_G 200
#define RECTS_24_B 30

#endif
