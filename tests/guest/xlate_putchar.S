# xlate_putchar(c): the BIOS's putchar (A0:3C), reached by a jump so that it returns to our caller.
    .set noreorder
    .text
    .globl xlate_putchar
    .type xlate_putchar, @function
xlate_putchar:
    li      $t1, 0x3C
    li      $t0, 0xA0
    jr      $t0
    nop
    .size xlate_putchar, . - xlate_putchar
