// Serial-port power-on for start-up: the register entry points answer as an idle port.
#include "devices/sio/sio.h"

extern "C" void sio_init(void) { sio_register_runtime_hooks(); }
