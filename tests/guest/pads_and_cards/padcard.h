/* What padcard polls and saves, shared with the host tests that run it. */
#ifndef PSXZORV_TESTS_GUEST_PADCARD_H
#define PSXZORV_TESTS_GUEST_PADCARD_H

/* Vertical blanks at which the pad is polled before the save. */
#define PADCARD_FRAMES 3u
/* The card sector the save writes (the first sector of block 1). */
#define PADCARD_SECTOR 64u
/* One word per poll: id << 16 | buttons high << 8 | buttons low; 0xFFFFFFFF when the pad did not answer. */
#define PADCARD_PADS_ADDR GUEST_BUFFER_ADDR
/* The save's flag byte and end byte as the card sent them. */
#define PADCARD_FLAG_ADDR (GUEST_BUFFER_ADDR + 0x40)
#define PADCARD_END_ADDR (GUEST_BUFFER_ADDR + 0x44)
/* Byte i of the saved sector: the low button byte of the last poll plus i. */
#define PADCARD_DATA(low, i) ((unsigned char)((low) + (i)))

#endif
