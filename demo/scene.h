/* The demo's scene, shared by the demo program and the host test that redraws it independently. */
#ifndef PSXZORV_DEMO_SCENE_H
#define PSXZORV_DEMO_SCENE_H

/* The display area and the VRAM block read back: 320 x 240 at (0, 0). */
#define SCENE_W 320
#define SCENE_H 240

/* Colours are GP0's 24-bit 0xBBGGRR. */
#define SCENE_BACKGROUND 0x00603018u
#define SCENE_PANEL 0x0000A0E0u
#define SCENE_PANEL_X 32
#define SCENE_PANEL_Y 16
#define SCENE_PANEL_W 64
#define SCENE_PANEL_H 48

/* Gouraud-shaded triangle: x, y, colour per vertex. */
#define SCENE_SHADED { {160, 20, 0x000000FFu}, {60, 200, 0x0000FF00u}, {260, 200, 0x00FF0000u} }

/* The texture: TEXTURE_W x TEXTURE_H 15-bit texels, from TEX.BIN on the disc, placed at
   (TEXTURE_X, TEXTURE_Y), one 64-column texture page of 15-bit texels. */
#define TEXTURE_W 16
#define TEXTURE_H 16
#define TEXTURE_X 320
#define TEXTURE_Y 0
#define TEXTURE_FILE "cdrom:\\TEX.BIN;1"
#define TEXTURE_PAGE ((TEXTURE_X / 64) | ((TEXTURE_Y / 256) << 4) | (2 << 7))
/* Texel (x, y): never 0, which would be transparent. */
#define TEXEL(x, y) ((unsigned short)(1u | ((((x) * 2u) & 31u) << 0) | ((((y) * 2u) & 31u) << 5) | ((((x) + (y)) & 31u) << 10)))

/* Raw textured triangle: x, y, u, v per vertex. */
#define SCENE_TEXTURED { {200, 110, 0, 0}, {300, 120, 15, 0}, {240, 220, 8, 15} }

/* Raw sprite: x, y (size TEXTURE_W x TEXTURE_H, u = v = 0). */
#define SCENE_SPRITE_X 20
#define SCENE_SPRITE_Y 150

/* Vertical blanks the demo waits for before it reads VRAM back: the scene stays on screen for two
   seconds. */
#define SCENE_VBLANKS 120

#endif
