# bios_printf(format, ...): the BIOS's printf (A0:3F), reached by a tail jump so that the BIOS
# returns straight to the caller.
    .set noreorder
    .text
    .globl bios_printf
bios_printf:
    li      $t1, 0x3F
    li      $t0, 0xA0
    jr      $t0
    nop
