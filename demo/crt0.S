# Demo start-up: keeps sp, gp and ra as the BIOS gave them, clears bss, runs main and returns
# main's result to the BIOS.
    .set noreorder
    .section .text.start, "ax", @progbits
    .globl _start
_start:
    la      $t0, demo_entry_sp
    sw      $sp, 0($t0)
    la      $t0, demo_entry_gp
    sw      $gp, 0($t0)
    la      $t0, demo_return_address
    sw      $ra, 0($t0)

    la      $t0, __bss_start
    la      $t1, _end
1:  beq     $t0, $t1, 2f
    nop
    sw      $zero, 0($t0)
    b       1b
    addiu   $t0, $t0, 4

2:  jal     main
    nop
    la      $t0, demo_return_address
    lw      $ra, 0($t0)
    nop
    jr      $ra
    nop

    .data
    .globl demo_entry_sp, demo_entry_gp
demo_entry_sp: .word 0
demo_entry_gp: .word 0
demo_return_address: .word 0
