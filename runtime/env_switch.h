#pragma once

#include <string>

// Environment switches. Each reader names the rule by which a value counts; a switch is read
// where it is used, so tests can set and clear it between runs.

// The value as set (possibly empty), or nullptr when unset: for switches with their own syntax.
const char* env_switch_text(const char* name);

// The value as set, or "" when unset.
std::string env_switch_string(const char* name);

// The value, or nullptr when unset or empty.
const char* env_switch_value(const char* name);

// Set at all, with any value (even an empty one).
bool env_switch_set(const char* name);

// Set, not empty, and not beginning with '0'.
bool env_switch_on(const char* name);

// Set, with `first` as its first character (e.g. '1').
bool env_switch_starts(const char* name, char first);

// Set to exactly `text` (e.g. "1").
bool env_switch_is(const char* name, const char* text);

// The value read by strtoll with base 0, or `fallback` when unset or empty.
long long env_switch_int(const char* name, long long fallback);
