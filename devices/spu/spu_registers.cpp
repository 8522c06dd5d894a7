// SPU: the register entry points the machine core calls.
// No SPU model exists yet: registers read 0 (the control register too) and writes are ignored.
#include "devices/spu/spu.h"

#include "runtime/device_service.h"

extern "C" uint16_t spu_read(uint32_t) { return 0; }
extern "C" void spu_write(uint32_t, uint32_t) {}
extern "C" uint16_t spu_ctrl_read(void) { return 0; }

extern "C" void spu_register_runtime_hooks(void) {
    static const PsxSpuHooks hooks = {spu_read, spu_write, spu_ctrl_read};
    psx_devices_register_spu(&hooks);
}
