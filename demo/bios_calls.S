# BIOS calls: jump to the table entry with the function number in t1; the function returns to ra.
    .set noreorder
    .text

#define BIOS_CALL(name, vector, number) \
    .globl name;                        \
    .type name, @function;              \
name:                                   \
    li      $t2, vector;                \
    jr      $t2;                        \
    li      $t1, number

BIOS_CALL(printf, 0xA0, 0x3F)
BIOS_CALL(OpenEvent, 0xB0, 0x08)
BIOS_CALL(CloseEvent, 0xB0, 0x09)
BIOS_CALL(TestEvent, 0xB0, 0x0B)
BIOS_CALL(EnableEvent, 0xB0, 0x0C)
BIOS_CALL(DisableEvent, 0xB0, 0x0D)
BIOS_CALL(open, 0xB0, 0x32)
BIOS_CALL(read, 0xB0, 0x34)
BIOS_CALL(close, 0xB0, 0x36)
