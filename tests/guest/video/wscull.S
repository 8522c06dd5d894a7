# wscull: runs the culling compares of wscull.h and stores their results at GUEST_BUFFER_ADDR:
# word 0 the SLTI, word 1 the SLT, word 2 1 when the BLTZ was taken, word 3 the cone compare.
#include "guest.h"
#include "wscull.h"

    .set noreorder
    .text
    .globl main
    .type main, @function
main:
    lui     $t9, %hi(GUEST_BUFFER_ADDR)
    li      $a0, -40
    li      $a1, 350
    li      $a2, 350
    li      $a3, 320
    slti    $t0, $a1, 320
    slt     $t1, $a2, $a3
    li      $t3, 1
    bltz    $a0, 1f
    nop
    li      $t3, 0
1:  lui     $s0, %hi(WSCULL_OBJECT)
    li      $s1, WSCULL_OBJECT_X
    li      $s2, WSCULL_OBJECT_Z
    li      $s3, 0
    li      $s4, -1
    slti    $t2, $s4, 0
    sw      $t0, %lo(GUEST_BUFFER_ADDR)($t9)
    sw      $t1, %lo(GUEST_BUFFER_ADDR + 4)($t9)
    sw      $t3, %lo(GUEST_BUFFER_ADDR + 8)($t9)
    sw      $t2, %lo(GUEST_BUFFER_ADDR + 12)($t9)
    jr      $ra
    li      $v0, 4
    .size main, . - main
