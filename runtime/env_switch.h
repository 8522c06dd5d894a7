#pragma once

// Environment switches. Each reader names the rule by which a value counts; a switch is read
// where it is used, so tests can set and clear it between runs.

// The value, or nullptr when unset or empty.
const char* env_switch_value(const char* name);

// Set at all, with any value (even an empty one).
bool env_switch_set(const char* name);

// Set, not empty, and not beginning with '0'.
bool env_switch_on(const char* name);

// Set to exactly `text` (e.g. "1").
bool env_switch_is(const char* name, const char* text);

// The value read by strtoll with base 0, or `fallback` when unset or empty.
long long env_switch_int(const char* name, long long fallback);
