#include "runtime/env_switch.h"

#include <cstdlib>
#include <cstring>

const char* env_switch_text(const char* name) { return name != nullptr ? std::getenv(name) : nullptr; }

std::string env_switch_string(const char* name) {
    const char* value = env_switch_text(name);
    return value != nullptr ? value : "";
}

const char* env_switch_value(const char* name) {
    const char* value = env_switch_text(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

bool env_switch_set(const char* name) { return env_switch_text(name) != nullptr; }

bool env_switch_on(const char* name) {
    const char* value = env_switch_value(name);
    return value != nullptr && value[0] != '0';
}

bool env_switch_starts(const char* name, char first) {
    const char* value = env_switch_text(name);
    return value != nullptr && value[0] == first;
}

bool env_switch_is(const char* name, const char* text) {
    const char* value = env_switch_text(name);
    return value != nullptr && std::strcmp(value, text) == 0;
}

long long env_switch_int(const char* name, long long fallback) {
    const char* value = env_switch_value(name);
    return value != nullptr ? std::strtoll(value, nullptr, 0) : fallback;
}
