/* What padpoll keeps in RAM, shared with the host tests that drive it through the debug port. */
#ifndef PSXZORV_TESTS_GUEST_PADPOLL_H
#define PSXZORV_TESTS_GUEST_PADPOLL_H

/* Written once at start, so a reader can tell the program runs. */
#define PADPOLL_MAGIC_ADDR (GUEST_BUFFER_ADDR + 0x00)
#define PADPOLL_MAGIC 0x50414450u
/* Polls made so far (one per vertical blank). */
#define PADPOLL_POLLS_ADDR (GUEST_BUFFER_ADDR + 0x04)
/* The button word of the last poll (active low; 0xFFFF when nothing is pressed). */
#define PADPOLL_WORD_ADDR (GUEST_BUFFER_ADDR + 0x08)
/* Polls whose button word was PADPOLL_WATCHED. */
#define PADPOLL_SEEN_ADDR (GUEST_BUFFER_ADDR + 0x0C)
#define PADPOLL_WATCHED 0xFFBFu /* the cross button */
/* The colour of the whole picture, as a fill command takes it (0xBBGGRR): magenta. */
#define PADPOLL_SCREEN_BGR 0xFF00FFu

#endif
