// CHD hunk codecs: zlib, LZMA, zstd, FLAC, Huffman and the CD-ROM forms (sector data plus subcode).
#include "devices/chd/chd_codecs.h"

#include "devices/cdrom/sector_ecc.h"
#include "devices/chd/chd.h"
#include "devices/chd/chd_huffman.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <vector>

namespace chd_codecs {
namespace {

constexpr uint32_t kFrameBytes = 2448;   // one CD frame in a hunk: sector then subcode
constexpr uint32_t kSectorBytes = 2352;
constexpr uint32_t kSubcodeBytes = 96;

// Raw deflate stream (no zlib header).
class Inflater {
public:
    ~Inflater() {
        if (ready_) inflateEnd(&z_);
    }
    bool run(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len) {
        if (!ready_) {
            if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return false;
            ready_ = true;
        } else if (inflateReset(&z_) != Z_OK) {
            return false;
        }
        z_.next_in = const_cast<Bytef*>(src);
        z_.avail_in = src_len;
        z_.next_out = dst;
        z_.avail_out = dst_len;
        const int r = inflate(&z_, Z_FINISH);
        return (r == Z_STREAM_END || r == Z_OK || r == Z_BUF_ERROR) && z_.total_out == dst_len;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

// Raw LZMA without header or end marker: lc 3, lp 0, pb 2, size known from the hunk.
class LzmaRaw {
public:
    ~LzmaRaw() { lzma_end(&s_); }
    bool run(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len) {
        lzma_options_lzma opt{};
        opt.dict_size = dictionary_for(dst_len);
        opt.lc = 3;
        opt.lp = 0;
        opt.pb = 2;
        opt.ext_size_low = dst_len;
        opt.ext_size_high = 0;
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_raw_decoder(&s_, filters) != LZMA_OK) return false;
        s_.next_in = src;
        s_.avail_in = src_len;
        s_.next_out = dst;
        s_.avail_out = dst_len;
        const lzma_ret r = lzma_code(&s_, LZMA_FINISH);
        return (r == LZMA_STREAM_END || r == LZMA_OK) && s_.avail_out == 0;
    }

private:
    // Back-references never reach outside one hunk, so a window of the hunk size suffices.
    static uint32_t dictionary_for(uint32_t bytes) {
        for (uint32_t i = 11; i < 30; ++i) {
            if (bytes <= (2u << i)) return 2u << i;
            if (bytes <= (3u << i)) return 3u << i;
        }
        return 1u << 30;
    }
    lzma_stream s_ = LZMA_STREAM_INIT;
};

class Zstd {
public:
    Zstd() : ctx_(ZSTD_createDCtx()) {}
    ~Zstd() { ZSTD_freeDCtx(ctx_); }
    bool run(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len) {
        if (!ctx_) return false;
        const size_t r = ZSTD_decompressDCtx(ctx_, dst, dst_len, src, src_len);
        return !ZSTD_isError(r) && r == dst_len;
    }

private:
    ZSTD_DCtx* ctx_;
};

// FLAC frames of 16-bit stereo at 44.1 kHz stored without the stream header: a matching header
// is supplied in front of them. Reports how many bytes of `src` the frames used.
class FlacFrames {
public:
    FlacFrames() : dec_(FLAC__stream_decoder_new()) {}
    ~FlacFrames() {
        if (dec_) FLAC__stream_decoder_delete(dec_);
    }

    bool run(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len, bool big_endian,
             uint32_t block_size, uint32_t* consumed) {
        if (!dec_ || dst_len % 4 != 0) return false;
        build_header(block_size);
        src_ = src;
        src_len_ = src_len;
        pos_ = 0;
        dst_ = dst;
        samples_wanted_ = dst_len / 4;
        samples_done_ = 0;
        big_endian_ = big_endian;
        failed_ = false;
        if (FLAC__stream_decoder_init_stream(dec_, &FlacFrames::read_cb, nullptr, &FlacFrames::tell_cb, nullptr,
                                             nullptr, &FlacFrames::write_cb, nullptr, &FlacFrames::error_cb,
                                             this) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return false;
        bool ok = FLAC__stream_decoder_process_until_end_of_metadata(dec_);
        while (ok && !failed_ && samples_done_ < samples_wanted_) {
            ok = FLAC__stream_decoder_process_single(dec_) &&
                 FLAC__stream_decoder_get_state(dec_) != FLAC__STREAM_DECODER_END_OF_STREAM;
        }
        ok = ok && !failed_ && samples_done_ == samples_wanted_;
        FLAC__uint64 position = 0;
        if (ok && consumed) {
            ok = FLAC__stream_decoder_get_decode_position(dec_, &position) && position >= sizeof header_ &&
                 position - sizeof header_ <= src_len;
            *consumed = uint32_t(position - sizeof header_);
        }
        FLAC__stream_decoder_finish(dec_);
        return ok;
    }

private:
    void build_header(uint32_t block_size) {
        static const uint8_t kTemplate[42] = {
            'f', 'L', 'a', 'C', 0x80, 0x00, 0x00, 0x22,  // last metadata block: STREAMINFO, 34 bytes
            0, 0, 0, 0,                                  // min/max block size, filled below
            0, 0, 0, 0, 0, 0,                            // frame sizes unknown
            0x0A, 0xC4, 0x42, 0xF0, 0, 0, 0, 0,          // 44100 Hz, 2 channels, 16 bits, length unknown
        };
        std::memcpy(header_, kTemplate, sizeof header_);
        for (int i : {8, 10}) {
            header_[i] = uint8_t(block_size >> 8);
            header_[i + 1] = uint8_t(block_size);
        }
    }

    static FLAC__StreamDecoderReadStatus read_cb(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                 void* user) {
        auto* self = static_cast<FlacFrames*>(user);
        const size_t total = sizeof self->header_ + self->src_len_;
        size_t n = 0;
        while (n < *bytes && self->pos_ < total) {
            buffer[n++] = self->pos_ < sizeof self->header_ ? self->header_[self->pos_]
                                                             : self->src_[self->pos_ - sizeof self->header_];
            ++self->pos_;
        }
        *bytes = n;
        return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }

    static FLAC__StreamDecoderTellStatus tell_cb(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* user) {
        *offset = static_cast<FlacFrames*>(user)->pos_;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderWriteStatus write_cb(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const channels[], void* user) {
        auto* self = static_cast<FlacFrames*>(user);
        const uint32_t n = frame->header.blocksize;
        if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
            n > self->samples_wanted_ - self->samples_done_) {
            self->failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        uint8_t* out = self->dst_ + size_t(self->samples_done_) * 4;
        for (uint32_t i = 0; i < n; ++i) {
            for (int ch = 0; ch < 2; ++ch, out += 2) {
                const uint16_t v = uint16_t(channels[ch][i]);
                out[self->big_endian_ ? 0 : 1] = uint8_t(v >> 8);
                out[self->big_endian_ ? 1 : 0] = uint8_t(v);
            }
        }
        self->samples_done_ += n;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static void error_cb(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* user) {
        static_cast<FlacFrames*>(user)->failed_ = true;
    }

    FLAC__StreamDecoder* dec_;
    uint8_t header_[42];
    const uint8_t* src_ = nullptr;
    uint32_t src_len_ = 0;
    size_t pos_ = 0;
    uint8_t* dst_ = nullptr;
    uint32_t samples_wanted_ = 0;
    uint32_t samples_done_ = 0;
    bool big_endian_ = false;
    bool failed_ = false;
};

// Block sizes the encoder picked: a quarter of the bytes, halved down to a limit.
uint32_t flac_block_size(uint32_t bytes, uint32_t limit) {
    uint32_t b = bytes / 4;
    while (b > limit) b /= 2;
    return b;
}

// Restores what the encoder stripped from a sector whose parity it had verified. Mode 2 Form 1
// parity is defined over a zeroed header.
void regenerate_sync_and_ecc(uint8_t* sector) {
    std::memcpy(sector, cd_sector_sync, sizeof cd_sector_sync);
    if (sector[15] != 2) {
        cd_sector_compute_ecc(sector);
        return;
    }
    uint8_t header[4];
    std::memcpy(header, sector + 12, 4);
    std::memset(sector + 12, 0, 4);
    cd_sector_compute_ecc(sector);
    std::memcpy(sector + 12, header, 4);
}

enum class Base { Deflate, Lzma, Zstd, Flac };

// The base decompressors a codec draws on.
struct Engines {
    Inflater inflater;
    LzmaRaw lzma;
    Zstd zstd;
    FlacFrames flac;

    bool run(Base base, const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len) {
        switch (base) {
        case Base::Deflate: return inflater.run(src, src_len, dst, dst_len);
        case Base::Lzma: return lzma.run(src, src_len, dst, dst_len);
        case Base::Zstd: return zstd.run(src, src_len, dst, dst_len);
        case Base::Flac: break;
        }
        return false;
    }
};

// Plain codecs over the whole hunk. FLAC hunks start with 'L' or 'B', the sample byte order.
class PlainDecoder final : public Decoder {
public:
    explicit PlainDecoder(Base base) : base_(base) {}
    bool decompress(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len) override {
        if (base_ != Base::Flac) return engines_.run(base_, src, src_len, dst, dst_len);
        if (src_len < 1 || (src[0] != 'L' && src[0] != 'B')) return false;
        return engines_.flac.run(src + 1, src_len - 1, dst, dst_len, src[0] == 'B', flac_block_size(dst_len, 2048),
                                 nullptr);
    }

private:
    Base base_;
    Engines engines_;
};

// Huffman-coded bytes: the code table (itself Huffman coded), then one code per byte of the hunk.
class HuffDecoder final : public Decoder {
public:
    bool decompress(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len) override {
        chd_huffman::BitReader bits{src, src_len};
        if (!huffman_.import_huffman(bits)) return false;
        for (uint32_t i = 0; i < dst_len; ++i) {
            const int value = huffman_.decode(bits);
            if (value < 0) return false;
            dst[i] = uint8_t(value);
        }
        return !bits.overrun;
    }

private:
    chd_huffman::Decoder huffman_{256, 16};
};

// CD codecs: all sector data of the hunk, then all subcode, each compressed on its own, then
// interleaved back into 2448-byte frames. Non-FLAC forms begin with a bitmap of the frames whose
// sync and P/Q parity were stripped and the compressed length of the sector data (2 bytes, or 3
// for hunks of 65,536 bytes or more).
class CdDecoder final : public Decoder {
public:
    CdDecoder(Base base, Base subcode) : base_(base), subcode_(subcode) {}

    bool decompress(const uint8_t* src, uint32_t src_len, uint8_t* dst, uint32_t dst_len) override {
        if (dst_len == 0 || dst_len % kFrameBytes != 0) return false;
        const uint32_t frames = dst_len / kFrameBytes;
        buffer_.resize(size_t(dst_len));
        uint8_t* sectors = buffer_.data();
        uint8_t* subcode = sectors + size_t(frames) * kSectorBytes;
        const uint8_t* ecc_bitmap = nullptr;
        uint32_t sub_start = 0;
        if (base_ == Base::Flac) {
            if (!engines_.flac.run(src, src_len, sectors, frames * kSectorBytes, true,
                                   flac_block_size(frames * kSectorBytes, kSectorBytes), &sub_start))
                return false;
        } else {
            const uint32_t ecc_bytes = (frames + 7) / 8;
            const uint32_t length_bytes = dst_len < 65536 ? 2 : 3;
            const uint32_t header = ecc_bytes + length_bytes;
            if (src_len < header) return false;
            uint32_t base_len = 0;
            for (uint32_t i = 0; i < length_bytes; ++i) base_len = (base_len << 8) | src[ecc_bytes + i];
            if (base_len > src_len - header) return false;
            if (!engines_.run(base_, src + header, base_len, sectors, frames * kSectorBytes)) return false;
            ecc_bitmap = src;
            sub_start = header + base_len;
        }
        if (!engines_.run(subcode_, src + sub_start, src_len - sub_start, subcode, frames * kSubcodeBytes))
            return false;
        for (uint32_t f = 0; f < frames; ++f) {
            uint8_t* frame = dst + size_t(f) * kFrameBytes;
            std::memcpy(frame, sectors + size_t(f) * kSectorBytes, kSectorBytes);
            std::memcpy(frame + kSectorBytes, subcode + size_t(f) * kSubcodeBytes, kSubcodeBytes);
            if (ecc_bitmap && (ecc_bitmap[f / 8] & (1u << (f % 8)))) regenerate_sync_and_ecc(frame);
        }
        return true;
    }

private:
    Base base_;
    Base subcode_;
    Engines engines_;
    std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<Decoder> make_decoder(uint32_t tag) {
    switch (tag) {
    case CHD_MAKE_TAG('z', 'l', 'i', 'b'): return std::make_unique<PlainDecoder>(Base::Deflate);
    case CHD_MAKE_TAG('l', 'z', 'm', 'a'): return std::make_unique<PlainDecoder>(Base::Lzma);
    case CHD_MAKE_TAG('z', 's', 't', 'd'): return std::make_unique<PlainDecoder>(Base::Zstd);
    case CHD_MAKE_TAG('f', 'l', 'a', 'c'): return std::make_unique<PlainDecoder>(Base::Flac);
    case CHD_MAKE_TAG('h', 'u', 'f', 'f'): return std::make_unique<HuffDecoder>();
    case CHD_MAKE_TAG('c', 'd', 'z', 'l'): return std::make_unique<CdDecoder>(Base::Deflate, Base::Deflate);
    case CHD_MAKE_TAG('c', 'd', 'l', 'z'): return std::make_unique<CdDecoder>(Base::Lzma, Base::Deflate);
    case CHD_MAKE_TAG('c', 'd', 'z', 's'): return std::make_unique<CdDecoder>(Base::Zstd, Base::Zstd);
    case CHD_MAKE_TAG('c', 'd', 'f', 'l'): return std::make_unique<CdDecoder>(Base::Flac, Base::Deflate);
    default: return nullptr;
    }
}

}  // namespace chd_codecs
