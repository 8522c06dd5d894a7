# Instruction pairs for the LUI/ORI guard tests, eight bytes each, in this order.
        .set    noreorder
        .set    noat
        .text
        lui     $8, 0x1234              # 0: linked pair of $t0
        ori     $8, $8, 0x5678
        lui     $4, 0xffff              # 1: linked pair of $a0
        ori     $4, $4, 0xffff
        lui     $0, 1                   # 2: LUI of $zero
        ori     $0, $0, 1
        lui     $8, 1                   # 3: ORI into another register
        ori     $9, $8, 1
        lui     $8, 1                   # 4: ORI from another register
        ori     $8, $9, 1
        lui     $8, 1                   # 5: ADDIU in place of ORI
        addiu   $8, $8, 1
        ori     $8, $8, 1               # 6: the two words swapped
        lui     $8, 1
        lui     $8, 1                   # 7: LUI twice
        lui     $8, 1
