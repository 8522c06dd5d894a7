/* What ovlcall keeps in RAM, shared with the host tests that run it with and without a native unit. */
#ifndef PSXZORV_TESTS_GUEST_OVLCALL_H
#define PSXZORV_TESTS_GUEST_OVLCALL_H

/* The overlay: "addiu v0, a0, 1; jr ra; nop" (OVLCALL_CODE_SIZE bytes, little-endian words), read
   from the file OVLCALL_FILE of the disc's root directory into a page of its own. */
#define OVLCALL_FILE "OVL.BIN"
#define OVLCALL_CODE_SIZE 12u
#define OVLCALL_CODE_ADDR 0x80180000
#define OVLCALL_WORD0 0x24820001u
#define OVLCALL_WORD1 0x03E00008u
#define OVLCALL_WORD2 0x00000000u
/* The same result by another first word ("addi v0, a0, 1"), written after OVLCALL_FIRST_CALLS. */
#define OVLCALL_WORD0_AFTER 0x20820001u
#define OVLCALL_FIRST_CALLS 200
#define OVLCALL_CALLS 400
/* Calls made so far, the sum of their results, and OVLCALL_DONE once all calls are made. */
#define OVLCALL_COUNT_ADDR (GUEST_BUFFER_ADDR + 0x00)
#define OVLCALL_SUM_ADDR (GUEST_BUFFER_ADDR + 0x04)
#define OVLCALL_PHASE_ADDR (GUEST_BUFFER_ADDR + 0x08)
#define OVLCALL_DONE 0x444F4E45u
/* Hold points: before these calls the program writes the call's number to OVLCALL_HELD_ADDR and
   waits until the host writes 1 (the first) or 2 (the second) or more into the byte at
   OVLCALL_GO_ADDR. */
#define OVLCALL_HOLD1 100
#define OVLCALL_HOLD2 300
#define OVLCALL_HELD_ADDR (GUEST_BUFFER_ADDR + 0x0C)
#define OVLCALL_GO_ADDR (GUEST_BUFFER_ADDR + 0x10)
/* OVLCALL_READ_FAILED + the failing step (see cdfile.h; 8: the file is too short) when the overlay
   could not be read. */
#define OVLCALL_READ_FAILED 0x4641494Cu

#endif
