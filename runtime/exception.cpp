// Exception delivery: no delivery exists yet, so nothing is ever being delivered.
#include "runtime/exception.h"

extern "C" int psx_get_in_exception(void) { return 0; }
