/* Kernel set-up: the call tables and their low-RAM stubs, the exception vector and the kernel tables. */
#include "bios.h"
#include "hardware.h"
#include "layout.h"

#define KERNEL_WORD(a) (*(volatile u32 *)(0x80000000u + (a)))

enum { MAX_TCBS = 16, MAX_EVENTS = 64, TCB_WORDS = 48, EVCB_WORDS = 7, EXCB_ENTRIES = 4 };

void bios_a0_dispatch(void);
void bios_b0_dispatch(void);
void bios_c0_dispatch(void);
void bios_exception(void);

u32 bios_exception_frame[FRAME_WORDS];

static u32 process_control_block[1];
static u32 thread_control_blocks[MAX_TCBS * TCB_WORDS];
static u32 event_control_blocks[MAX_EVENTS * EVCB_WORDS];
static u32 exception_chains[EXCB_ENTRIES * 2];

#define ENTRY(f) ((void *)(f))

/* The tables live in RAM (.data) so that programs may patch them as on the console. */
void *bios_a0_table[0xC0] = {
    [0x3C] = ENTRY(bios_putchar),
    [0x3F] = ENTRY(bios_printf),
    [0x44] = ENTRY(bios_flush_cache),
};

void *bios_b0_table[0x60] = {
    [0x07] = ENTRY(bios_deliver_event),
    [0x08] = ENTRY(bios_open_event),
    [0x09] = ENTRY(bios_close_event),
    [0x0B] = ENTRY(bios_test_event),
    [0x0C] = ENTRY(bios_enable_event),
    [0x0D] = ENTRY(bios_disable_event),
    [0x32] = ENTRY(bios_file_open),
    [0x34] = ENTRY(bios_file_read),
    [0x36] = ENTRY(bios_file_close),
    [0x3D] = ENTRY(bios_putchar),
};

void *bios_c0_table[0x20];

/* Guest-side putchar: the character reaches the host where the A0/B0 entry sees it. */
int bios_putchar(int c) { return c & 0xFF; }

int bios_flush_cache(void) { return 0; }

int bios_unknown_call(u32 vector, u32 function) {
    bios_printf("openbios: unknown call %02X:%02X\n", vector, function);
    return 0;
}

/* lui reg, hi; addiu reg, reg, lo (the addiu sign-extends lo, so hi is rounded). */
static u32 lui_word(u32 reg, u32 address) { return 0x3C000000u | (reg << 16) | (((address >> 16) + ((address >> 15) & 1u)) & 0xFFFFu); }
static u32 addiu_word(u32 reg, u32 address) { return 0x24000000u | (reg << 21) | (reg << 16) | (address & 0xFFFFu); }
static u32 jr_word(u32 reg) { return (reg << 21) | 0x08u; }

/* Four words at `at`: load `target` into `reg` and jump there. */
static void put_jump(u32 at, u32 reg, u32 target) {
    KERNEL_WORD(at) = lui_word(reg, target);
    KERNEL_WORD(at + 4) = addiu_word(reg, target);
    KERNEL_WORD(at + 8) = jr_word(reg);
    KERNEL_WORD(at + 12) = 0;
}

static u32 clamp(u32 value, u32 low, u32 high) { return value < low ? low : value > high ? high : value; }

void bios_install_kernel(u32 tcb_count, u32 event_count) {
    enum { T0 = 8, K0 = 26 };
    tcb_count = clamp(tcb_count, 1, MAX_TCBS);
    event_count = clamp(event_count, 1, MAX_EVENTS);

    put_jump(0x80, K0, (u32)bios_exception);
    put_jump(0xA0, T0, (u32)bios_a0_dispatch);
    put_jump(0xB0, T0, (u32)bios_b0_dispatch);
    put_jump(0xC0, T0, (u32)bios_c0_dispatch);

    memset(thread_control_blocks, 0, sizeof thread_control_blocks);
    for (u32 i = 0; i < tcb_count; ++i) thread_control_blocks[i * TCB_WORDS] = i == 0 ? 0x4000u : 0x1000u;
    process_control_block[0] = (u32)&thread_control_blocks[0];
    memset(event_control_blocks, 0, sizeof event_control_blocks);
    memset(exception_chains, 0, sizeof exception_chains);

    KERNEL_WORD(0x100) = (u32)exception_chains;
    KERNEL_WORD(0x104) = sizeof exception_chains;
    KERNEL_WORD(0x108) = (u32)process_control_block;
    KERNEL_WORD(0x10C) = sizeof process_control_block;
    KERNEL_WORD(0x110) = (u32)thread_control_blocks;
    KERNEL_WORD(0x114) = tcb_count * TCB_WORDS * 4;
    KERNEL_WORD(0x118) = 0;
    KERNEL_WORD(0x11C) = 0;
    KERNEL_WORD(0x120) = (u32)event_control_blocks;
    KERNEL_WORD(0x124) = event_count * EVCB_WORDS * 4;
}
