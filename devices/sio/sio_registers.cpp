// Serial port: the register, event and state entry points the machine core calls.
// No port model exists yet: registers read 0, nothing is ever transferred or pending.
#include "devices/sio/sio.h"

#include "runtime/device_service.h"

extern "C" uint32_t sio_read(uint32_t) { return 0; }
extern "C" void sio_write(uint32_t, uint32_t) {}
extern "C" uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
extern "C" void sio_advance(uint32_t) {}
extern "C" void sio_tick(uint32_t) {}
extern "C" void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
extern "C" int sio_card_protocol_active(void) { return 0; }
extern "C" uint32_t sio_get_seq(void) { return 0; }

extern "C" void sio_register_runtime_hooks(void) {
    static const PsxSioHooks hooks = {
        sio_read, sio_write, sio_cycles_to_irq, sio_advance,
        sio_tick, sio_card_handoff_on_imask, sio_card_protocol_active, sio_get_seq,
    };
    psx_devices_register_sio(&hooks);
}
