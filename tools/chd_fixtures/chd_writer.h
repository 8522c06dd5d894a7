// Writes CHD v5 images with the zstd codecs, which chdman 0.251 cannot make: test and benchmark fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chd_writer {

struct Metadata {
    uint32_t tag;
    uint8_t flags;
    std::vector<uint8_t> data;
};

// Writes `data` (zero-padded to whole hunks) as a v5 image with a compressed map and the single
// codec `codec_tag` ("zstd", or "cdzs" for CD frames of 2,448 bytes). A hunk the codec does not
// shrink is stored uncompressed; a hunk equal to an earlier one becomes a self reference.
// CD sectors whose Mode 1 or Mode 2 Form 1 parity verifies lose their sync and parity, as
// chdman does. Metadata entries are chained in order. False when the file cannot be written or
// the codec is not one of the two.
bool write(const std::string& path, uint32_t codec_tag, uint32_t hunk_bytes, uint32_t unit_bytes,
           const std::vector<uint8_t>& data, const std::vector<Metadata>& metadata);

}  // namespace chd_writer
