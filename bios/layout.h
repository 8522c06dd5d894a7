/* Fixed addresses of the open BIOS, shared by its C and assembly sources. */
#ifndef OPENBIOS_LAYOUT_H
#define OPENBIOS_LAYOUT_H

/* The BIOS's own stack while it boots (top of the kernel's 64 KiB). */
#define BOOT_STACK_TOP 0x8000FFF0
/* Stack of the exception handler, below the boot stack. */
#define EXCEPTION_STACK_TOP 0x8000E000
/* Stack given to a program whose header and SYSTEM.CNF name none. */
#define DEFAULT_PROGRAM_STACK 0x801FFFF0
/* SR while a program runs: kernel mode, COP2 usable, IM2 and IEc set. */
#define PROGRAM_SR 0x40000401
/* SR during reset: boot exception vectors, interrupts off. */
#define RESET_SR 0x00400000

/* Word offsets of the exception frame (general registers by number, then hi, lo, resume PC). */
#define FRAME_HI 32
#define FRAME_LO 33
#define FRAME_RESUME 34
#define FRAME_WORDS 35

#endif
