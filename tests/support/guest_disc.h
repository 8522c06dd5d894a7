// Test discs mastered with xorriso: an ISO9660 image of a folder, and discs that boot a guest test
// program.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Masters `iso` from the folder `tree` with xorriso, run without a shell. An empty `volume` leaves
// the volume name to xorriso; a `system_id` is written as the disc's system identifier. False when
// xorriso is missing or fails.
bool master_iso(const std::filesystem::path& tree, const std::string& iso, const std::string& volume = "",
                const std::string& system_id = "");

// Masters `iso` from `folder`/tree: a SYSTEM.CNF booting `boot_file` and that file, a copy of the
// guest program `program` ("padfold" reads padfold.exe of the guest folder). An empty `volume`
// leaves the volume name to xorriso. False when the program cannot be read or xorriso fails.
bool master_guest_disc(const std::filesystem::path& folder, const std::string& iso, const std::string& program,
                       const std::string& boot_file, const std::string& volume = "");

// Writes the 2,048-byte sectors of `iso` as raw 2,352-byte Mode 1 sectors (sync, header, data, the
// error-correction bytes left zero) into `bin`, cut after `keep_bytes` when that is not 0. False
// when `iso` cannot be read or `bin` written.
bool write_raw_track(const std::string& iso, const std::string& bin, size_t keep_bytes = 0);

}  // namespace testsupport
