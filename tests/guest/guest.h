/* Fixed guest addresses shared by crt0.S, the guest programs and the host tests that run them. */
#ifndef PSXZORV_TESTS_GUEST_GUEST_H
#define PSXZORV_TESTS_GUEST_GUEST_H

/* Initial stack pointer; the stack grows down from here, the words above it are the result block. */
#define GUEST_STACK_TOP 0x801FFF00
/* main's return value, stored by crt0 once main returns. */
#define GUEST_RESULT_ADDR 0x801FFFF0
/* Holds GUEST_DONE_MAGIC once main has returned; crt0 clears it before calling main. */
#define GUEST_DONE_ADDR 0x801FFFF4
#define GUEST_DONE_MAGIC 0x444F4E45
/* Output buffer that programs fill for read-back (1 MiB into RAM, far from text and stack). */
#define GUEST_BUFFER_ADDR 0x80100000

#endif
