/* The exception handler body: interrupts acknowledged and turned into events, system calls answered. */
#include "bios.h"
#include "hardware.h"

enum { EXC_INTERRUPT = 0, EXC_SYSCALL = 8 };
enum { REG_V0 = 2, REG_A0 = 4 };

/* Root-counter event classes (0xF2000000 + counter; 3 is the vertical blank), spec 2 = interrupt. */
#define RCNT_CLASS(n) (0xF2000000u + (n))
#define RCNT_SPEC_INTERRUPT 0x0002u

static u32 read_sr(void) {
    u32 sr;
    __asm__ volatile("mfc0 %0, $12" : "=r"(sr));
    return sr;
}
static void write_sr(u32 sr) { __asm__ volatile("mtc0 %0, $12" : : "r"(sr)); }

/* Acknowledges every pending enabled line; the vertical blank and the timers become events. */
static void service_interrupts(void) {
    const u32 pending = I_STAT & I_MASK;
    if (!pending) return;
    I_STAT = ~pending;
    if (pending & IRQ_VBLANK) bios_deliver_event(RCNT_CLASS(3), RCNT_SPEC_INTERRUPT);
    for (u32 timer = 0; timer < 3; ++timer)
        if (pending & (0x10u << timer)) bios_deliver_event(RCNT_CLASS(timer), RCNT_SPEC_INTERRUPT);
}

/* EnterCriticalSection (1) and ExitCriticalSection (2) act on the interrupted code's IEc, which
   sits in the previous-mode bit (IEp, bit 2) until RFE. */
static void system_call(u32 *frame) {
    const u32 sr = read_sr();
    switch (frame[REG_A0]) {
    case 1:
        frame[REG_V0] = (sr >> 2) & 1u;
        write_sr(sr & ~0x404u);
        break;
    case 2:
        write_sr(sr | 0x404u);
        frame[REG_V0] = 0;
        break;
    default:
        frame[REG_V0] = 0;
        break;
    }
}

u32 bios_exception_c(u32 cause, u32 epc, u32 *frame) {
    const u32 code = (cause >> 2) & 31u;
    if (code == EXC_INTERRUPT) {
        service_interrupts();
        return epc;
    }
    if (code == EXC_SYSCALL) {
        system_call(frame);
        return epc + 4;
    }
    bios_printf("openbios: exception %u at %08X\n", code, epc);
    return epc + 4;
}
