/* The boot sequence: kernel set-up, the drive, SYSTEM.CNF, the PS-X EXE and the program's start. */
#include "bios.h"
#include "hardware.h"
#include "layout.h"

enum { DEFAULT_TCBS = 4, DEFAULT_EVENTS = 16, CNF_MAX = 2047 };

static char cnf_text[CNF_MAX + 1];

struct BootPlan bios_boot_plan;

/* A file (not a folder) by path: 0, ISO_NOT_FOUND or ISO_ERROR. */
static int find_file(const char *path, u32 *lba, u32 *size) {
    int is_dir = 0;
    const int found = iso_find(path, lba, size, &is_dir);
    return found == 0 && is_dir ? ISO_NOT_FOUND : found;
}

/* The boot file: the path as written, then its last component. */
static int find_boot_file(const char *name, u32 *lba, u32 *size) {
    const int found = find_file(name, lba, size);
    if (found != ISO_NOT_FOUND) return found;
    const char *last = name;
    for (const char *p = name; *p; ++p)
        if (*p == '/') last = p + 1;
    return last != name && *last ? find_file(last, lba, size) : ISO_NOT_FOUND;
}

int bios_main(void) {
    I_MASK = 0;
    I_STAT = 0;
    bios_install_kernel(DEFAULT_TCBS, DEFAULT_EVENTS);
    bios_printf("openbios: psxzorv open BIOS\n");

    if (cd_init() != 0) return -1;

    u32 lba = 0, size = 0;
    int found = find_file("SYSTEM.CNF", &lba, &size);
    if (found != 0) {
        if (found == ISO_NOT_FOUND) bios_printf("openbios: no SYSTEM.CNF on the disc\n");
        return -1;
    }
    const int length = iso_read_head(lba, size, cnf_text, CNF_MAX);
    if (length < 0) return -1;
    cnf_text[length] = 0;

    struct BootConfig config;
    if (system_cnf_parse(cnf_text, (u32)length, &config) != 0) {
        bios_printf("openbios: SYSTEM.CNF names no cdrom: boot file\n");
        return -1;
    }
    bios_install_kernel(config.tcb ? config.tcb : DEFAULT_TCBS, config.event ? config.event : DEFAULT_EVENTS);

    found = find_boot_file(config.exe, &lba, &size);
    if (found != 0) {
        if (found == ISO_NOT_FOUND) bios_printf("openbios: boot file %s not found on the disc\n", config.exe);
        return -1;
    }
    struct BootPlan *plan = &bios_boot_plan;
    if (exe_load(config.exe, lba, size, config.stack ? config.stack : DEFAULT_PROGRAM_STACK, &plan->entry, &plan->sp,
                 &plan->gp) != 0)
        return -1;
    bios_flush_cache();
    bios_printf("openbios: starting %s at %08X\n", config.exe, plan->entry);
    return 0;
}

void bios_report_return(u32 result) {
    I_MASK = 0;
    bios_printf("openbios: program returned %08X\n", result);
}
