// Derived disc images: built once from the stock image with the external delta decoder, checked
// and cached under the mods root.
#pragma once

#include <cstdint>
#include <string>

#include "mods/package_store/selection/resolution.h"

namespace PSXZorvV4 {

// The raw image file behind `disc_path` (the first FILE of a cue sheet), or empty with a message.
std::string raw_image_path(const std::string& disc_path, std::string& error);
bool valid_cached_disc(const std::string& path, const ModResolution::DerivedDisc& disc);
// Runs the decoder into `output`, whose size it cannot take past `output_limit`: a decoder stopped
// there sets `oversized`; any other failure gives the message in `error`.
bool run_xdelta_decode(const std::string& decoder, const std::string& source, const std::string& patch,
                       const std::string& output, uint64_t output_limit, bool& oversized, std::string& error);
// The plan's first derived disc as a cached image in `effective`; `effective` stays empty when the
// plan has none. False with the message in `error`.
bool build_derived_disc(const ModResolution& plan, const std::string& disc_path, std::string& effective,
                        std::string& error);
// Tests only: the next build checks a cached image's digest again.
void derived_disc_clear_checked_for_tests();

}  // namespace PSXZorvV4
