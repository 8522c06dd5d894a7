# modhooks_clobber(a, b): returns a * 2 + b in v0 after writing every register but sp.
# modhooks_copy(from, to): *to = *from, with its one load at +0 and its one store at +8.
    .set noreorder
    .set noat
    .text
    .globl modhooks_clobber
    .type modhooks_clobber, @function
modhooks_clobber:
    move    $k1, $ra
    sll     $v0, $a0, 1
    addu    $v0, $v0, $a1
    li      $at, 0xC1
    li      $v1, 0xC3
    li      $a0, 0xC4
    li      $a1, 0xC5
    li      $a2, 0xC6
    li      $a3, 0xC7
    li      $t0, 0xC8
    li      $t1, 0xC9
    li      $t2, 0xCA
    li      $t3, 0xCB
    li      $t4, 0xCC
    li      $t5, 0xCD
    li      $t6, 0xCE
    li      $t7, 0xCF
    li      $s0, 0xD0
    li      $s1, 0xD1
    li      $s2, 0xD2
    li      $s3, 0xD3
    li      $s4, 0xD4
    li      $s5, 0xD5
    li      $s6, 0xD6
    li      $s7, 0xD7
    li      $t8, 0xD8
    li      $t9, 0xD9
    li      $k0, 0xDA
    li      $gp, 0xDC
    li      $fp, 0xDE
    mthi    $t0
    mtlo    $t1
    jr      $k1
    li      $ra, 0xDF
    .size modhooks_clobber, . - modhooks_clobber

    .globl modhooks_copy
    .type modhooks_copy, @function
modhooks_copy:
    lw      $t0, 0($a0)
    nop
    sw      $t0, 0($a1)
    jr      $ra
    nop
    .size modhooks_copy, . - modhooks_copy
