// BIOS high-level emulation: the six B0 event functions performed on the kernel's own event table.
#include "runtime/bios/bios_hle.h"

#include "runtime/bios/bios_registry.h"
#include "runtime/clock/cycle_charge.h"
#include "runtime/interpreter/dispatcher.h"

namespace {

// The kernel's event table: its address and size in bytes are kept at these words.
constexpr uint32_t kEventTableAddress = 0xA0000120u, kEventTableSize = 0xA0000124u;
constexpr uint32_t kEvcbBytes = 28;
constexpr uint32_t kMaxTableBytes = 114715;
constexpr uint32_t kClass = 0, kStatus = 4, kSpec = 8, kMode = 12, kHandler = 16;

constexpr uint32_t kStatusFree = 0, kStatusDisabled = 0x1000, kStatusEnabled = 0x2000, kStatusReady = 0x4000;
constexpr uint32_t kModeCall = 0x1000, kModeReady = 0x2000;
constexpr int kExecPhaseInterrupt = 3;

enum : uint32_t {
    kDeliverEvent = 7,
    kOpenEvent = 8,
    kCloseEvent = 9,
    kTestEvent = 11,
    kEnableEvent = 12,
    kDisableEvent = 13,
};

struct EventTable {
    CPUState* cpu;
    uint32_t base;
    uint32_t count;

    uint32_t entry(uint32_t index) const { return base + index * kEvcbBytes; }
    uint32_t read(uint32_t index, uint32_t field) const { return cpu->read_word(entry(index) + field); }
    void write(uint32_t index, uint32_t field, uint32_t value) const { cpu->write_word(entry(index) + field, value); }
};

}  // namespace

// Runs an event handler as a subroutine that returns to the image's event-delivery address.
static void call_handler(CPUState* cpu, uint32_t handler) {
    const uint32_t return_address = psx_bios_image.deliver_event_ret;
    if (return_address == 0) return;
    const uint32_t saved_ra = cpu->r[31];
    const int saved_phase = g_exec_phase;
    cpu->r[31] = return_address;
    g_exec_phase = kExecPhaseInterrupt;
    psx_dispatch_call(cpu, handler, return_address);
    g_exec_phase = saved_phase;
    cpu->r[31] = saved_ra;
}

static uint32_t deliver_event(const EventTable& t, uint32_t event_class, uint32_t spec) {
    for (uint32_t i = 0; i < t.count; ++i) {
        if (t.read(i, kStatus) != kStatusEnabled || t.read(i, kClass) != event_class || t.read(i, kSpec) != spec) {
            continue;
        }
        const uint32_t mode = t.read(i, kMode);
        if (mode == kModeCall) {
            const uint32_t handler = t.read(i, kHandler);
            if (handler != 0) call_handler(t.cpu, handler);
        } else if (mode == kModeReady) {
            t.write(i, kStatus, kStatusReady);
        }
    }
    return 36 + 12 * t.count;
}

static uint32_t open_event(const EventTable& t, const uint32_t* a) {
    for (uint32_t i = 0; i < t.count; ++i) {
        if (t.read(i, kStatus) != kStatusFree) continue;
        t.write(i, kClass, a[0]);
        t.write(i, kSpec, a[1]);
        t.write(i, kMode, a[2]);
        t.write(i, kHandler, a[3]);
        t.write(i, kStatus, kStatusDisabled);
        t.cpu->r[2] = 0xF1000000u | i;
        return 40 + 6 * (i + 1);
    }
    t.cpu->r[2] = 0xFFFFFFFFu;
    return 40 + 6 * t.count;
}

int bios_hle_event_call(CPUState* cpu, uint32_t function) {
    switch (function) {
    case kDeliverEvent: case kOpenEvent: case kCloseEvent: case kTestEvent: case kEnableEvent: case kDisableEvent:
        break;
    default:
        return 0;
    }
    const uint32_t base = cpu->read_word(kEventTableAddress);
    const uint32_t bytes = cpu->read_word(kEventTableSize);
    if (base == 0 || bytes < kEvcbBytes || bytes > kMaxTableBytes) return 0;
    const EventTable table = {cpu, base, bytes / kEvcbBytes};
    const uint32_t a[4] = {cpu->r[4], cpu->r[5], cpu->r[6], cpu->r[7]};
    const uint32_t index = a[0] & 0xFFFFu;  // an event handle's low half is its table index
    uint32_t cycles = 40;
    switch (function) {
    case kDeliverEvent:
        cycles = deliver_event(table, a[0], a[1]);
        cpu->r[2] = 0;
        break;
    case kOpenEvent:
        cycles = open_event(table, a);
        break;
    case kCloseEvent:
        table.write(index, kStatus, kStatusFree);
        cpu->r[2] = 1;
        cycles = 36;
        break;
    case kTestEvent: {
        const bool ready = table.read(index, kStatus) == kStatusReady;
        if (ready) table.write(index, kStatus, kStatusEnabled);
        cpu->r[2] = ready ? 1u : 0u;
        break;
    }
    case kEnableEvent:
        if (table.read(index, kStatus) != kStatusFree) table.write(index, kStatus, kStatusEnabled);
        cpu->r[2] = 1;
        break;
    case kDisableEvent:
        if (table.read(index, kStatus) != kStatusFree) table.write(index, kStatus, kStatusDisabled);
        cpu->r[2] = 1;
        break;
    }
    psx_cpu_charge(cycles);
    return 1;
}
