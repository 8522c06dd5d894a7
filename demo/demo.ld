/* The demo program: one contiguous image at 0x80010000, _start first. */
OUTPUT_FORMAT("elf32-tradlittlemips")
OUTPUT_ARCH(mips)
ENTRY(_start)

MEMORY
{
  ram (rwx) : ORIGIN = 0x80010000, LENGTH = 0x001F0000
}

SECTIONS
{
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  } > ram

  .rodata : {
    *(.rodata .rodata.*)
  } > ram

  .data : {
    *(.data .data.*)
    *(.sdata .sdata.*)
  } > ram

  .bss (NOLOAD) : {
    . = ALIGN(4);
    __bss_start = .;
    *(.sbss .sbss.*)
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    _end = .;
  } > ram

  /DISCARD/ : {
    *(.MIPS.abiflags) *(.MIPS.options) *(.reginfo) *(.pdr) *(.comment)
    *(.note .note.*) *(.gnu.attributes) *(.eh_frame) *(.eh_frame_hdr)
    *(.mdebug.*) *(.gnu.hash) *(.hash) *(.dynsym) *(.dynstr) *(.dynamic)
  }
}
