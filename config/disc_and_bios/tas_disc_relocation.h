// Relocation of a resumed replay's disc roster to the paths of this machine.
#pragma once

#include <string>
#include <vector>

namespace psx_tas_disc_relocation {

// Lower-case hexadecimal digest of a file, empty on failure.
using DigestFn = std::string (*)(const std::string& path);

// Reads the relocation file; true (with `out` replaced by the relocated paths in roster order) only
// when every line matches the expected digests, the roster and the digests of the relocated discs.
bool load(const std::string& file, const std::string& config_digest, const std::string& route_digest,
          const std::vector<std::string>& roster, const std::string& launch_disc, DigestFn digest,
          std::vector<std::string>* out);

// Exactly 64 characters of 0-9 and a-f.
bool hex64(const std::string& text);

}  // namespace psx_tas_disc_relocation
