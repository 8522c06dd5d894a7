/* The open BIOS's internal interfaces. */
#ifndef OPENBIOS_BIOS_H
#define OPENBIOS_BIOS_H

typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;

/* Freestanding helpers (the compiler may also call these for copies). */
void *memcpy(void *dst, const void *src, unsigned int n);
void *memset(void *dst, int value, unsigned int n);
int bios_strncasecmp(const char *a, const char *b, unsigned int n);
u32 bios_le32(const u8 *p);

/* Text output: every character goes through the A0 table's putchar entry (A0:3C). */
void bios_tty_putchar(int c);
int bios_putchar(int c);
int bios_printf(const char *format, ...);

/* The boot: 0 with bios_boot_plan filled, after which reset starts the program; -1 (message
   printed) ends the run. Both happen in reset's top-level code, never inside a call, so that the
   final jump to address 0 ends the run rather than returning from a call. */
struct BootPlan {
    u32 entry, sp, gp;
};
extern struct BootPlan bios_boot_plan;
int bios_main(void);
/* Prints the result of a program that returned. */
void bios_report_return(u32 result);

/* Call tables, their 0xA0/0xB0/0xC0 stubs, the exception vector and the kernel tables. */
void bios_install_kernel(u32 tcb_count, u32 event_count);
/* Prints the unknown number and answers 0. */
int bios_unknown_call(u32 vector, u32 function);
int bios_flush_cache(void);

/* Events (B0:07..0D), on the table whose address and size are at 0x120/0x124. */
int bios_deliver_event(u32 cls, u32 spec);
u32 bios_open_event(u32 cls, u32 spec, u32 mode, u32 handler);
int bios_close_event(u32 event);
int bios_test_event(u32 event);
int bios_enable_event(u32 event);
int bios_disable_event(u32 event);

/* Exception handler body: returns the PC to resume at. */
u32 bios_exception_c(u32 cause, u32 epc, u32 *frame);

/* CD-ROM driver: 0 on success, -1 on a drive error or time-out (message printed). */
int cd_init(void);
int cd_read_sectors(u32 lba, u32 count, void *dst);

/* ISO9660: finds a file or folder by path ("A/B.EXE"; "\\" also separates). 0 when found,
   ISO_NOT_FOUND, or ISO_ERROR after a drive or volume error (message printed). */
enum { ISO_NOT_FOUND = -1, ISO_ERROR = -2 };
int iso_find(const char *path, u32 *lba, u32 *size, int *is_dir);
/* Reads size bytes of the file at lba into dst. */
int iso_read_file(u32 lba, u32 size, void *dst);
/* Reads the start of a file: at most max bytes into dst; answers the count. */
int iso_read_head(u32 lba, u32 size, void *dst, u32 max);

/* SYSTEM.CNF. */
struct BootConfig {
    char exe[66]; /* the boot file, "\\" turned into "/" */
    u32 tcb;
    u32 event;
    u32 stack;
};
/* 0 when a "cdrom:" name was found. */
int system_cnf_parse(const char *text, u32 length, struct BootConfig *config);

/* PS-X EXE: loads the file at lba; 0 with entry, sp and gp filled, else -1 (message printed). */
int exe_load(const char *name, u32 lba, u32 size, u32 default_stack, u32 *entry, u32 *sp, u32 *gp);

/* Files on the disc (B0:32 open, B0:34 read, B0:36 close). */
int bios_file_open(const char *name, u32 mode);
int bios_file_read(int fd, void *dst, u32 length);
int bios_file_close(int fd);

/* Shared sector buffer for partial reads. */
extern u8 bios_sector[2048];

#endif
