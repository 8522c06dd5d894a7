// MDEC: the register entry points the machine core calls.
// No decoder model exists yet: registers read 0 and writes are ignored.
#include "devices/mdec/mdec.h"

#include "runtime/device_service.h"

extern "C" uint32_t mdec_read(uint32_t) { return 0; }
extern "C" void mdec_write(uint32_t, uint32_t) {}

extern "C" void mdec_register_runtime_hooks(void) {
    static const PsxMdecHooks hooks = {mdec_read, mdec_write};
    psx_devices_register_mdec(&hooks);
}
