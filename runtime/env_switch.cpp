#include "runtime/env_switch.h"

#include <cstdlib>
#include <cstring>

const char* env_switch_value(const char* name) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

bool env_switch_set(const char* name) { return name != nullptr && std::getenv(name) != nullptr; }

bool env_switch_on(const char* name) {
    const char* value = env_switch_value(name);
    return value != nullptr && value[0] != '0';
}

bool env_switch_is(const char* name, const char* text) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    return value != nullptr && std::strcmp(value, text) == 0;
}

long long env_switch_int(const char* name, long long fallback) {
    const char* value = env_switch_value(name);
    return value != nullptr ? std::strtoll(value, nullptr, 0) : fallback;
}
