// MDEC power-on for start-up: the register entry points answer as an idle MDEC.
#include "devices/mdec/mdec.h"

extern "C" void mdec_init(void) { mdec_register_runtime_hooks(); }
