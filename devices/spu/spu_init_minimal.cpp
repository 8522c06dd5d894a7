// SPU power-on for start-up: the register entry points answer as an idle SPU.
#include "devices/spu/spu.h"

extern "C" void spu_init(void) { spu_register_runtime_hooks(); }
