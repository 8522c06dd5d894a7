// The reason the BIOS gave for not booting the disc, read from the guest's text output.
#pragma once

#include <cstddef>
#include <string>

// The last "openbios: " failure line of `text` without that prefix, or empty when the text shows
// the BIOS starting a program or holds no failure line. The banner, the start and the return of a
// program and unknown calls are not failures.
std::string guest_boot_failure_in(const char* text, size_t length);

// The same for everything the guest has printed so far (its newest 64 KiB).
std::string guest_boot_failure(void);
