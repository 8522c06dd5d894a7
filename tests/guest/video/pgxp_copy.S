# pgxp_copy: see pgxp_copy.h. The packet command is a flat red triangle (0x200000FF).
#include "guest.h"
#include "pgxp_copy.h"

    .set noreorder
    .text
    .globl main
    .type main, @function
main:
    # Coprocessor 2 usable.
    mfc0    $t0, $12
    lui     $t1, 0x4000
    or      $t0, $t0, $t1
    mtc0    $t0, $12
    nop
    # Identity rotation, no translation, the screen offset and the projection distance.
    li      $t0, 0x1000
    ctc2    $t0, $0
    ctc2    $zero, $1
    ctc2    $t0, $2
    ctc2    $zero, $3
    ctc2    $t0, $4
    ctc2    $zero, $5
    ctc2    $zero, $6
    ctc2    $zero, $7
    li      $t0, PGXP_COPY_OFX
    ctc2    $t0, $24
    li      $t0, PGXP_COPY_OFY
    ctc2    $t0, $25
    li      $t0, PGXP_COPY_H
    ctc2    $t0, $26
    # The three vertices into V0..V2, then RTPT.
    li      $s0, PGXP_COPY_VERTICES
    lwc2    $0, 0($s0)
    lwc2    $1, 4($s0)
    lwc2    $2, 8($s0)
    lwc2    $3, 12($s0)
    lwc2    $4, 16($s0)
    lwc2    $5, 20($s0)
    nop
    cop2    0x0280030
    # Packet 0: SWC2 of SXY0..SXY2.
    li      $s1, PGXP_COPY_PACKETS
    li      $t0, 0x200000FF
    sw      $t0, 0($s1)
    swc2    $12, 4($s1)
    swc2    $13, 8($s1)
    swc2    $14, 12($s1)
    # Packet 1: LW/SW.
    sw      $t0, 0x20($s1)
    lw      $t1, 4($s1)
    lw      $t2, 8($s1)
    lw      $t3, 12($s1)
    nop
    sw      $t1, 0x24($s1)
    sw      $t2, 0x28($s1)
    sw      $t3, 0x2C($s1)
    # Packet 2: each word pushed through SXYP and read back from SXY2.
    sw      $t0, 0x40($s1)
    mtc2    $t1, $15
    nop
    mfc2    $t4, $14
    nop
    sw      $t4, 0x44($s1)
    mtc2    $t2, $15
    nop
    mfc2    $t4, $14
    nop
    sw      $t4, 0x48($s1)
    mtc2    $t3, $15
    nop
    mfc2    $t4, $14
    nop
    sw      $t4, 0x4C($s1)
    # Packet 3: LWC2 into SXYP, SWC2 of SXY2.
    sw      $t0, 0x60($s1)
    lwc2    $15, 0x24($s1)
    nop
    swc2    $14, 0x64($s1)
    lwc2    $15, 0x28($s1)
    nop
    swc2    $14, 0x68($s1)
    lwc2    $15, 0x2C($s1)
    nop
    swc2    $14, 0x6C($s1)
    # Packet 4: a register copy through ADDU with $zero.
    sw      $t0, 0x80($s1)
    addu    $t5, $t1, $zero
    sw      $t5, 0x84($s1)
    addu    $t5, $t2, $zero
    sw      $t5, 0x88($s1)
    addu    $t5, $t3, $zero
    sw      $t5, 0x8C($s1)
    # Packet 5: ADDU of two registers, the second holding 0.
    sw      $t0, 0xA0($s1)
    move    $t6, $zero
    addu    $t5, $t1, $t6
    sw      $t5, 0xA4($s1)
    addu    $t5, $t2, $t6
    sw      $t5, 0xA8($s1)
    addu    $t5, $t3, $t6
    sw      $t5, 0xAC($s1)
    # Packet 6: each vertex projected alone by RTPS, then SWC2 of SXY0..SXY2.
    sw      $t0, 0xC0($s1)
    lwc2    $0, 0($s0)
    lwc2    $1, 4($s0)
    nop
    cop2    0x0180001
    lwc2    $0, 8($s0)
    lwc2    $1, 12($s0)
    nop
    cop2    0x0180001
    lwc2    $0, 16($s0)
    lwc2    $1, 20($s0)
    nop
    cop2    0x0180001
    swc2    $12, 0xC4($s1)
    swc2    $13, 0xC8($s1)
    swc2    $14, 0xCC($s1)
    jr      $ra
    li      $v0, 0
    .size main, . - main
