// CHD hunk codecs: zlib, LZMA, zstd, FLAC, Huffman and the CD-ROM forms (sector data plus subcode).
#pragma once

#include <cstdint>
#include <memory>

namespace chd_codecs {

// One decompressor for one codec tag, keeping its library state between hunks.
class Decoder {
public:
    virtual ~Decoder() = default;
    // Decompresses `src_len` bytes into exactly `dst_len` bytes; false on any malformed input.
    virtual bool decompress(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len) = 0;
};

// A decoder for the tag ("zlib", "lzma", "zstd", "flac", "huff", "cdzl", "cdlz", "cdzs", "cdfl"),
// or null for a tag this reader does not know.
std::unique_ptr<Decoder> make_decoder(uint32_t tag);

}  // namespace chd_codecs
