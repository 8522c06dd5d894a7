// The canonical text of a resolved plan, whose SHA-256 is the plan fingerprint, and the small
// formatting functions it and the conflict reports use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mods/package_store/selection/resolution.h"

namespace PSXZorvV4 {

// Two lowercase hexadecimal digits per byte.
std::string hex_bytes(const std::vector<uint8_t>& bytes);
// The one byte at `address` of a target, as "<target>:0x<address>-0x<address + 1>".
std::string byte_resource(ModPatchTarget target, uint64_t address);
// The plan as its canonical text for the disc digest `disc_sha256`: packages with their feature
// states and option values (host-only features left out), then writes, overlays, derived discs,
// plugins and resources.
std::string canonical_plan_text(const ModResolution& plan, const std::string& disc_sha256);

}  // namespace PSXZorvV4
