/* The open BIOS: code and constants in the 512 KiB ROM at 0xBFC00000, data in the kernel's RAM. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_reset)

MEMORY
{
  rom (rx) : ORIGIN = 0xBFC00000, LENGTH = 512K
  kram (rw) : ORIGIN = 0x80000200, LENGTH = 0xCE00
}

SECTIONS
{
  .text : {
    KEEP(*(.text.reset))
    . = 0x180;
    KEEP(*(.text.bev))
    *(.text .text.*)
  } > rom

  .rodata : {
    *(.rodata .rodata.*)
    . = ALIGN(4);
  } > rom

  .data : {
    __data_start = .;
    *(.data .data.*)
    *(.sdata .sdata.*)
    . = ALIGN(4);
    __data_end = .;
  } > kram AT > rom
  __data_load = LOADADDR(.data);

  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.sbss .sbss.*)
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  } > kram

  /DISCARD/ : {
    *(.MIPS.abiflags) *(.MIPS.options) *(.reginfo) *(.pdr) *(.comment)
    *(.note .note.*) *(.gnu.attributes) *(.eh_frame) *(.eh_frame_hdr)
    *(.mdebug.*) *(.gnu.hash) *(.hash) *(.dynsym) *(.dynstr) *(.dynamic)
  }
}
