// A number from the environment for the start-up sequence.
#pragma once

// The value of `name` read by strtoul with base 0 (decimal, 0x hexadecimal, 0 octal) when it is set
// and not empty, else `fallback`.
unsigned long startup_env_number(const char* name, unsigned long fallback);
