// A number from the environment for the start-up sequence.
#include "frontend/startup/env_number.h"

#include <cstdlib>

#include "runtime/env_switch.h"

unsigned long startup_env_number(const char* name, unsigned long fallback) {
    const char* value = env_switch_value(name);
    return value != nullptr ? std::strtoul(value, nullptr, 0) : fallback;
}
