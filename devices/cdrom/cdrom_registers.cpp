// CD-ROM drive: the register, event and advance entry points the machine core calls.
// No drive model exists yet: registers read 0, writes are ignored and no event is pending.
#include "devices/cdrom/cdrom.h"

#include "runtime/device_service.h"

extern "C" uint32_t cdrom_read(uint32_t) { return 0; }
extern "C" void cdrom_write(uint32_t, uint32_t) {}
extern "C" uint32_t cdrom_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
extern "C" void cdrom_advance(uint32_t) {}

extern "C" void cdrom_register_runtime_hooks(void) {
    static const PsxCdromHooks hooks = {cdrom_read, cdrom_write, cdrom_cycles_to_irq, cdrom_advance};
    psx_devices_register_cdrom(&hooks);
}
