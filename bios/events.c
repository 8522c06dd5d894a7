/* Events (B0:07..0D) on the kernel's event table: 28-byte entries at the address in 0x120. */
#include "bios.h"

#define KERNEL_WORD(a) (*(volatile u32 *)(0x80000000u + (a)))

enum { EV_FREE = 0, EV_DISABLED = 0x1000, EV_ENABLED = 0x2000, EV_READY = 0x4000 };
enum { MODE_CALL = 0x1000, MODE_READY = 0x2000 };

struct EvCB {
    u32 cls, status, spec, mode, handler, unused[2];
};

static struct EvCB *table(u32 *count) {
    *count = KERNEL_WORD(0x124) / sizeof(struct EvCB);
    return (struct EvCB *)KERNEL_WORD(0x120);
}

/* The entry of a handle (its low 16 bits), or null. */
static struct EvCB *entry(u32 event) {
    u32 count;
    struct EvCB *events = table(&count);
    const u32 index = event & 0xFFFFu;
    return index < count ? &events[index] : 0;
}

int bios_deliver_event(u32 cls, u32 spec) {
    u32 count;
    struct EvCB *events = table(&count);
    for (u32 i = 0; i < count; ++i) {
        struct EvCB *e = &events[i];
        if (e->status != EV_ENABLED || e->cls != cls || e->spec != spec) continue;
        if (e->mode == MODE_READY)
            e->status = EV_READY;
        else if (e->mode == MODE_CALL && e->handler)
            ((void (*)(void))e->handler)();
    }
    return 0;
}

u32 bios_open_event(u32 cls, u32 spec, u32 mode, u32 handler) {
    u32 count;
    struct EvCB *events = table(&count);
    for (u32 i = 0; i < count; ++i) {
        if (events[i].status != EV_FREE) continue;
        events[i].cls = cls;
        events[i].spec = spec;
        events[i].mode = mode;
        events[i].handler = handler;
        events[i].status = EV_DISABLED;
        return 0xF1000000u | i;
    }
    return 0xFFFFFFFFu;
}

int bios_close_event(u32 event) {
    struct EvCB *e = entry(event);
    if (e) e->status = EV_FREE;
    return 1;
}

int bios_test_event(u32 event) {
    struct EvCB *e = entry(event);
    if (!e || e->status != EV_READY) return 0;
    e->status = EV_ENABLED;
    return 1;
}

int bios_enable_event(u32 event) {
    struct EvCB *e = entry(event);
    if (e && e->status != EV_FREE) e->status = EV_ENABLED;
    return 1;
}

int bios_disable_event(u32 event) {
    struct EvCB *e = entry(event);
    if (e && e->status != EV_FREE) e->status = EV_DISABLED;
    return 1;
}
