# Reset, the exception entry, the call-table dispatchers and the program start and exit paths.
#include "layout.h"

    .set noreorder
    .set noat

# ---- reset: the first instruction at 0xBFC00000 ----
    .section .text.reset, "ax", @progbits
    .globl _reset
_reset:
    li      $t0, RESET_SR
    mtc0    $t0, $12
    mtc0    $zero, $13
    li      $sp, BOOT_STACK_TOP
    move    $fp, $sp

    # .data from its ROM image to kernel RAM.
    la      $t0, __data_load
    la      $t1, __data_start
    la      $t2, __data_end
1:  beq     $t1, $t2, 2f
    nop
    lw      $t3, 0($t0)
    addiu   $t0, $t0, 4
    sw      $t3, 0($t1)
    b       1b
    addiu   $t1, $t1, 4

2:  la      $t0, __bss_start
    la      $t1, __bss_end
3:  beq     $t0, $t1, 4f
    nop
    sw      $zero, 0($t0)
    b       3b
    addiu   $t0, $t0, 4

4:  la      $t0, bios_main
    jalr    $t0
    nop
    bnez    $v0, bios_exit
    nop
    la      $t0, bios_boot_plan
    lw      $a0, 0($t0)
    lw      $a1, 4($t0)
    lw      $a2, 8($t0)
    la      $t0, bios_start_program
    jr      $t0
    nop

# ---- 0xBFC00180: the exception vector while SR.BEV is set ----
    .section .text.bev, "ax", @progbits
bev_vector:
    la      $k0, bios_exception
    jr      $k0
    nop

    .text

# ---- exception entry (the RAM vector at 0x80000080 jumps here) ----
# Saves every register but k0/k1 in bios_exception_frame, runs bios_exception_c on its own stack
# and returns to the PC it answers through RFE.
    .globl bios_exception
    .type bios_exception, @function
bios_exception:
    la      $k0, bios_exception_frame
    sw      $1, 4($k0)
    sw      $2, 8($k0)
    sw      $3, 12($k0)
    sw      $4, 16($k0)
    sw      $5, 20($k0)
    sw      $6, 24($k0)
    sw      $7, 28($k0)
    sw      $8, 32($k0)
    sw      $9, 36($k0)
    sw      $10, 40($k0)
    sw      $11, 44($k0)
    sw      $12, 48($k0)
    sw      $13, 52($k0)
    sw      $14, 56($k0)
    sw      $15, 60($k0)
    sw      $16, 64($k0)
    sw      $17, 68($k0)
    sw      $18, 72($k0)
    sw      $19, 76($k0)
    sw      $20, 80($k0)
    sw      $21, 84($k0)
    sw      $22, 88($k0)
    sw      $23, 92($k0)
    sw      $24, 96($k0)
    sw      $25, 100($k0)
    sw      $28, 112($k0)
    sw      $29, 116($k0)
    sw      $30, 120($k0)
    sw      $31, 124($k0)
    mfhi    $t0
    sw      $t0, FRAME_HI*4($k0)
    mflo    $t0
    sw      $t0, FRAME_LO*4($k0)

    mfc0    $a0, $13
    mfc0    $a1, $14
    move    $a2, $k0
    li      $sp, EXCEPTION_STACK_TOP
    la      $t0, bios_exception_c
    jalr    $t0
    nop

    la      $k0, bios_exception_frame
    sw      $v0, FRAME_RESUME*4($k0)
    lw      $t0, FRAME_HI*4($k0)
    lw      $t1, FRAME_LO*4($k0)
    mthi    $t0
    mtlo    $t1
    lw      $1, 4($k0)
    lw      $2, 8($k0)
    lw      $3, 12($k0)
    lw      $4, 16($k0)
    lw      $5, 20($k0)
    lw      $6, 24($k0)
    lw      $7, 28($k0)
    lw      $8, 32($k0)
    lw      $9, 36($k0)
    lw      $10, 40($k0)
    lw      $11, 44($k0)
    lw      $12, 48($k0)
    lw      $13, 52($k0)
    lw      $14, 56($k0)
    lw      $15, 60($k0)
    lw      $16, 64($k0)
    lw      $17, 68($k0)
    lw      $18, 72($k0)
    lw      $19, 76($k0)
    lw      $20, 80($k0)
    lw      $21, 84($k0)
    lw      $22, 88($k0)
    lw      $23, 92($k0)
    lw      $24, 96($k0)
    lw      $25, 100($k0)
    lw      $28, 112($k0)
    lw      $29, 116($k0)
    lw      $30, 120($k0)
    lw      $31, 124($k0)
    lw      $k0, FRAME_RESUME*4($k0)
    nop
    jr      $k0
    rfe
    .size bios_exception, . - bios_exception

# ---- call tables: the stubs at 0xA0/0xB0/0xC0 jump here with the function number in t1 ----
    .globl bios_a0_dispatch
bios_a0_dispatch:
    la      $t0, bios_a0_table
    li      $t2, 0xC0
    b       table_call
    li      $t3, 0xA0

    .globl bios_b0_dispatch
bios_b0_dispatch:
    la      $t0, bios_b0_table
    li      $t2, 0x60
    b       table_call
    li      $t3, 0xB0

    .globl bios_c0_dispatch
bios_c0_dispatch:
    la      $t0, bios_c0_table
    li      $t2, 0x20
    b       table_call
    li      $t3, 0xC0

# t0 table, t1 function number, t2 entries, t3 vector; ra is the caller's.
table_call:
    sltu    $t4, $t1, $t2
    beqz    $t4, unknown_call
    sll     $t4, $t1, 2
    addu    $t4, $t4, $t0
    lw      $t4, 0($t4)
    nop
    beqz    $t4, unknown_call
    nop
    jr      $t4
    nop
unknown_call:
    move    $a0, $t3
    move    $a1, $t1
    la      $t4, bios_unknown_call
    jr      $t4
    nop

# ---- putchar through the A0 table, so that the A0 entry sees every character ----
    .globl bios_tty_putchar
    .type bios_tty_putchar, @function
bios_tty_putchar:
    li      $t0, 0xA0
    jr      $t0
    li      $t1, 0x3C
    .size bios_tty_putchar, . - bios_tty_putchar

# ---- program start (a jump, not a call): a0 entry, a1 sp, a2 gp; the program returns into
# bios_program_returned ----
bios_start_program:
    move    $t0, $a0
    move    $sp, $a1
    move    $fp, $a1
    move    $gp, $a2
    la      $ra, bios_program_returned
    move    $a0, $zero
    move    $a1, $zero
    li      $t1, PROGRAM_SR
    mtc0    $t1, $12
    jr      $t0
    nop

bios_program_returned:
    mtc0    $zero, $12
    li      $sp, BOOT_STACK_TOP
    move    $a0, $v0
    la      $t0, bios_report_return
    jalr    $t0
    nop

# ---- the end of the run: interrupts off, then a jump to address 0, where nothing is dispatched ----
bios_exit:
    mtc0    $zero, $12
    jr      $zero
    nop
