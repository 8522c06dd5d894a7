// Discs that boot a guest test program, mastered with xorriso.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// Masters `iso` from `folder`/tree: a SYSTEM.CNF booting `boot_file` and that file, a copy of the
// guest program `program` ("padfold" reads padfold.exe of the guest folder). An empty `volume`
// leaves the volume name to xorriso. False when the program cannot be read or xorriso fails.
bool master_guest_disc(const std::filesystem::path& folder, const std::string& iso, const std::string& program,
                       const std::string& boot_file, const std::string& volume = "");

}  // namespace testsupport
