/* PS-X EXE loading: header check, text to its address, bss cleared, sp and gp chosen. */
#include "bios.h"

enum { HEADER = 2048, KERNEL_END = 0x10000, RAM_END = 0x200000 };
enum { PC0 = 0x10, GP0 = 0x14, T_ADDR = 0x18, T_SIZE = 0x1C, B_ADDR = 0x28, B_SIZE = 0x2C, S_ADDR = 0x30, S_SIZE = 0x34 };

/* A range in main RAM above the kernel, in KUSEG, KSEG0 or KSEG1. */
static int in_program_ram(u32 address, u32 size) {
    const u32 segment = address >> 29;
    if (segment != 0 && segment != 4 && segment != 5) return 0;
    const u32 physical = address & 0x1FFFFFFFu;
    return physical >= KERNEL_END && physical <= RAM_END && size <= RAM_END - physical;
}

int exe_load(const char *name, u32 lba, u32 size, u32 default_stack, u32 *entry, u32 *sp, u32 *gp) {
    if (size <= HEADER) {
        bios_printf("openbios: %s is not a PS-X EXE (%u bytes)\n", name, size);
        return -1;
    }
    if (cd_read_sectors(lba, 1, bios_sector) != 0) return -1;
    if (bios_strncasecmp((const char *)bios_sector, "PS-X EXE", 8) != 0) {
        bios_printf("openbios: %s is not a PS-X EXE\n", name);
        return -1;
    }
    const u32 pc = bios_le32(bios_sector + PC0);
    const u32 text = bios_le32(bios_sector + T_ADDR);
    const u32 text_size = bios_le32(bios_sector + T_SIZE);
    const u32 bss = bios_le32(bios_sector + B_ADDR);
    const u32 bss_size = bios_le32(bios_sector + B_SIZE);
    const u32 stack = bios_le32(bios_sector + S_ADDR);
    const u32 stack_size = bios_le32(bios_sector + S_SIZE);
    const u32 global = bios_le32(bios_sector + GP0);
    if (text_size == 0 || text_size > size - HEADER || !in_program_ram(text, text_size) || !in_program_ram(pc, 4) ||
        (bss_size && !in_program_ram(bss, bss_size))) {
        bios_printf("openbios: %s has a bad header (text %08X+%X, bss %08X+%X, entry %08X)\n", name, text, text_size,
                    bss, bss_size, pc);
        return -1;
    }
    if (iso_read_file(lba + 1, text_size, (void *)text) != 0) return -1;
    if (bss_size) memset((void *)bss, 0, bss_size);
    *entry = pc;
    *sp = stack ? stack + stack_size : default_stack;
    *gp = global;
    return 0;
}
