# Start-up: sp = GUEST_STACK_TOP, BSS cleared, main() called; on return v0 goes to GUEST_RESULT_ADDR, GUEST_DONE_MAGIC to GUEST_DONE_ADDR, and the CPU spins at _halt.
#include "guest.h"

    .set noreorder
    .section .text.start, "ax", @progbits
    .globl _start
    .type _start, @function
_start:
    li      $sp, GUEST_STACK_TOP
    move    $fp, $sp
    # A previous run may have left the marker set.
    li      $t0, GUEST_DONE_ADDR
    sw      $zero, 0($t0)

    la      $t0, __bss_start
    la      $t1, _end
1:  beq     $t0, $t1, 2f
    nop
    sw      $zero, 0($t0)
    b       1b
    addiu   $t0, $t0, 4

2:  jal     main
    nop
    li      $t0, GUEST_RESULT_ADDR
    sw      $v0, 0($t0)
    li      $t0, GUEST_DONE_ADDR
    li      $t1, GUEST_DONE_MAGIC
    sw      $t1, 0($t0)

    .globl _halt
_halt:
    b       _halt
    nop
    .size _start, . - _start
