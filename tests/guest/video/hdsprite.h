/* hdsprite: what the host test of replacement textures knows of the guest's texture and sprites. */
#ifndef PSXZORV_TESTS_GUEST_HDSPRITE_H
#define PSXZORV_TESTS_GUEST_HDSPRITE_H

/* A 4-bit texture of 64 x 16 texels (16 x 16 words) at VRAM (640, 0): texture page 10. */
#define HDSPRITE_TEX_X 640
#define HDSPRITE_TEX_W_WORDS 16
#define HDSPRITE_TEX_H 16
/* Its palette of 16 entries at VRAM (0, 480): index 1 red, index 2 white. */
#define HDSPRITE_CLUT_X 0
#define HDSPRITE_CLUT_Y 480
#define HDSPRITE_RED 0x001F
#define HDSPRITE_WHITE 0x7FFF
/* Texel (u, v) holds index 2 on the texture's border, index 1 inside. */
/* Two sprites of the whole texture on a 320 x 240 display. */
#define HDSPRITE_A_X 32
#define HDSPRITE_A_Y 40
#define HDSPRITE_B_X 160
#define HDSPRITE_B_Y 150
/* hdspcut uploads one word of the texture again after the texture (at column
   HDSPRITE_TEX_X + 8, row 4): the texture's upload is then no longer whole. */

#endif
