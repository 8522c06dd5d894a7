/* What xlate keeps in RAM and VRAM, shared with the host test that translates it. */
#ifndef PSXZORV_TESTS_GUEST_XLATE_H
#define PSXZORV_TESTS_GUEST_XLATE_H

/* Rounds printed so far; XLATE_ROUNDS once the program is done. */
#define XLATE_ROUNDS_ADDR (GUEST_BUFFER_ADDR + 0x00)
#define XLATE_ROUNDS 6
/* A message at a fixed address: four hiragana, then 0x00. */
#define XLATE_INPLACE_ADDR (GUEST_BUFFER_ADDR + 0x100)
#define XLATE_INPLACE_HEX "82a082a282a482a6"
/* A label at a fixed address: four bytes 0x11. */
#define XLATE_LABEL_ADDR (GUEST_BUFFER_ADDR + 0x200)
#define XLATE_LABEL_HEX "11111111"
/* A full-width space that separates two messages. */
#define XLATE_SEP_ADDR (GUEST_BUFFER_ADDR + 0x300)
/* The string printed through a0: four katakana (a, i, u, e), after a 0x00 byte. */
#define XLATE_KANA_HEX "8341834383458347"
/* The glyph picture: XLATE_GLYPH_W x XLATE_GLYPH_H pixels of XLATE_GLYPH_PIXEL at (X, Y). */
#define XLATE_GLYPH_X 512
#define XLATE_GLYPH_Y 256
#define XLATE_GLYPH_W 8
#define XLATE_GLYPH_H 4
#define XLATE_GLYPH_PIXEL 0x1234u

#endif
