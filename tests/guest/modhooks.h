/* The layout modhooks leaves in GUEST_BUFFER_ADDR, shared with the host tests that hook it. */
#ifndef PSXZORV_TESTS_GUEST_MODHOOKS_H
#define PSXZORV_TESTS_GUEST_MODHOOKS_H

/* Word indices in the output buffer. */
#define MODHOOKS_SUM 0         /* modhooks_add(2, 3) through a jal */
#define MODHOOKS_SECOND_SUM 1  /* modhooks_add(10, 20) */
#define MODHOOKS_ADD_ADDR 2    /* address of modhooks_add */
#define MODHOOKS_CLOBBER_ADDR 3 /* address of modhooks_clobber */
#define MODHOOKS_PATCHED 4     /* modhooks_patched_word, a word that mod writes may change */
#define MODHOOKS_PATCHED_ADDR 5
#define MODHOOKS_COPIED 6      /* modhooks_copy's load of modhooks_copy_source[0], stored here */
#define MODHOOKS_COPIED_NEXT 7 /* the word after it, left 0 unless the store is redirected */
#define MODHOOKS_COPY_ADDR 8   /* address of modhooks_copy: its load at +0, its store at +8 */
#define MODHOOKS_WORDS 9

/* modhooks_add returns a + b + 1. */
#define MODHOOKS_ADD(a, b) ((a) + (b) + 1u)
/* The stock value of modhooks_patched_word. */
#define MODHOOKS_STOCK_WORD 0x11223344u
/* The two words of modhooks_copy_source. */
#define MODHOOKS_COPY_FIRST 0xA1A2A3A4u
#define MODHOOKS_COPY_SECOND 0xB1B2B3B4u

#endif
