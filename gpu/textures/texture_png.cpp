// PNG replacement images through zlib, decoded row by row into the caller's RGBA8 pixels.
#include "gpu/textures/texture_png.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

bool same_type(const uint8_t* chunk, const char* type) { return std::memcmp(chunk + 4, type, 4) == 0; }

struct Header {
    uint32_t width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    int channels = 0;  // samples a pixel
};

bool read_header(const uint8_t* data, size_t size, Header* h) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 33 || std::memcmp(data, signature, 8) != 0) return false;
    if (be32(data + 8) != 13 || !same_type(data + 8, "IHDR")) return false;
    const uint8_t* f = data + 16;
    h->width = be32(f);
    h->height = be32(f + 4);
    h->depth = f[8];
    h->colour = f[9];
    h->interlace = f[12];
    if (f[10] != 0 || f[11] != 0 || h->interlace > 1 || h->width > 0x7FFFFFFFu || h->height > 0x7FFFFFFFu) return false;
    const int d = h->depth;
    switch (h->colour) {
    case 0: h->channels = 1; return d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
    case 2: h->channels = 3; return d == 8 || d == 16;
    case 3: h->channels = 1; return d == 1 || d == 2 || d == 4 || d == 8;
    case 4: h->channels = 2; return d == 8 || d == 16;
    case 6: h->channels = 4; return d == 8 || d == 16;
    default: return false;
    }
}

// The inflater's memory, counted against the decode's working limit.
struct Memory {
    uint64_t limit = 0;
    uint64_t used = 0;
    bool refused = false;
};

voidpf counted_alloc(voidpf opaque, uInt items, uInt size) {
    Memory& m = *static_cast<Memory*>(opaque);
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes > m.limit - m.used) {
        m.refused = true;
        return Z_NULL;
    }
    void* block = ::operator new(size_t(bytes) + sizeof(uint64_t), std::nothrow);
    if (block == nullptr) {
        m.refused = true;
        return Z_NULL;
    }
    *static_cast<uint64_t*>(block) = bytes;
    m.used += bytes;
    return static_cast<uint64_t*>(block) + 1;
}

void counted_free(voidpf opaque, voidpf address) {
    if (address == nullptr) return;
    uint64_t* block = static_cast<uint64_t*>(address) - 1;
    static_cast<Memory*>(opaque)->used -= *block;
    ::operator delete(block);
}

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

// Undoes the row's filter in place against the row above (zeros for a pass's first row).
bool unfilter(uint8_t* row, const uint8_t* above, size_t bytes, size_t step) {
    const uint8_t filter = row[0];
    uint8_t* x = row + 1;
    const uint8_t* b = above + 1;
    switch (filter) {
    case 0: return true;
    case 1:
        for (size_t i = step; i < bytes; ++i) x[i] = uint8_t(x[i] + x[i - step]);
        return true;
    case 2:
        for (size_t i = 0; i < bytes; ++i) x[i] = uint8_t(x[i] + b[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bytes; ++i) x[i] = uint8_t(x[i] + ((i >= step ? x[i - step] : 0) + b[i]) / 2);
        return true;
    case 4:
        for (size_t i = 0; i < bytes; ++i) {
            const int left = i >= step ? x[i - step] : 0, up_left = i >= step ? b[i - step] : 0;
            x[i] = uint8_t(x[i] + paeth(left, b[i], up_left));
        }
        return true;
    default: return false;
    }
}

struct Palette {
    uint8_t rgba[256][4];
    int entries = 0;
};

struct Key {
    bool set = false;
    uint16_t sample[3] = {0, 0, 0};  // gray, or red green blue, at the picture's bit depth
};

// Sample i of a row at the given bit depth.
uint32_t sample_at(const uint8_t* x, uint64_t i, int depth) {
    switch (depth) {
    case 16: return be16(x + 2 * i);
    case 8: return x[i];
    default: {
        const uint64_t bit = i * uint64_t(depth);
        return (x[bit / 8] >> (8 - depth - int(bit % 8))) & ((1u << depth) - 1);
    }
    }
}

// One unfiltered row of `count` pixels into RGBA8 at every `step`-th pixel of `out`.
void convert(const Header& h, const Palette& palette, const Key& key, const uint8_t* x, uint64_t count, uint8_t* out,
             uint64_t step) {
    const int d = h.depth;
    const uint32_t scale = d == 1 ? 255 : d == 2 ? 85 : d == 4 ? 17 : 1;
    for (uint64_t i = 0; i < count; ++i, out += 4 * step) {
        uint32_t s[4];
        for (int c = 0; c < h.channels; ++c) s[c] = sample_at(x, i * uint64_t(h.channels) + uint64_t(c), d);
        const auto eight = [&](uint32_t v) { return uint8_t(d == 16 ? v >> 8 : v * scale); };
        switch (h.colour) {
        case 3: {
            static const uint8_t none[4] = {0, 0, 0, 255};
            std::memcpy(out, int(s[0]) < palette.entries ? palette.rgba[s[0]] : none, 4);
            break;
        }
        case 0:
            out[0] = out[1] = out[2] = eight(s[0]);
            out[3] = key.set && s[0] == key.sample[0] ? 0 : 255;
            break;
        case 4:
            out[0] = out[1] = out[2] = eight(s[0]);
            out[3] = eight(s[1]);
            break;
        case 2:
            out[0] = eight(s[0]);
            out[1] = eight(s[1]);
            out[2] = eight(s[2]);
            out[3] = key.set && s[0] == key.sample[0] && s[1] == key.sample[1] && s[2] == key.sample[2] ? 0 : 255;
            break;
        default:
            for (int c = 0; c < 4; ++c) out[c] = eight(s[c]);
            break;
        }
    }
}

struct Pass {
    uint32_t x0, y0, dx, dy;
};

int decode(const uint8_t* data, size_t size, const Header& h, Memory& memory, uint8_t* rgba) {
    Palette palette;
    Key key;
    // Chunks before the picture data: the palette and its transparency, or the colour key.
    size_t at = 8;
    size_t first_data = 0;
    for (;;) {
        if (size - at < 12) return 0;
        const uint32_t length = be32(data + at);
        if (length > size - at - 12) return 0;
        const uint8_t* chunk = data + at;
        const uint8_t* body = chunk + 8;
        if (same_type(chunk, "IDAT")) {
            first_data = at;
            break;
        }
        if (same_type(chunk, "IEND")) return 0;
        if (same_type(chunk, "PLTE")) {
            if (length % 3 != 0 || length / 3 > 256 || length == 0) return 0;
            palette.entries = int(length / 3);
            for (int i = 0; i < palette.entries; ++i) {
                std::memcpy(palette.rgba[i], body + 3 * i, 3);
                palette.rgba[i][3] = 255;
            }
        } else if (same_type(chunk, "tRNS")) {
            if (h.colour == 3) {
                if (palette.entries == 0 || int(length) > palette.entries) return 0;
                for (uint32_t i = 0; i < length; ++i) palette.rgba[i][3] = body[i];
            } else if (h.colour == 0 || h.colour == 2) {
                if (length != uint32_t(h.channels) * 2) return 0;
                key.set = true;
                const uint32_t mask = h.depth == 16 ? 0xFFFFu : (1u << h.depth) - 1;
                for (int c = 0; c < h.channels; ++c) key.sample[c] = uint16_t(be16(body + 2 * c) & mask);
            } else {
                return 0;
            }
        } else if (!same_type(chunk, "IHDR") && (chunk[4] & 0x20) == 0) {
            return 0;  // a critical chunk this reader does not know
        } else if (same_type(chunk, "IHDR") && at != 8) {
            return 0;
        }
        at += 12 + size_t(length);
    }
    if (h.colour == 3 && palette.entries == 0) return 0;

    z_stream z{};
    z.zalloc = counted_alloc;
    z.zfree = counted_free;
    z.opaque = &memory;
    if (inflateInit(&z) != Z_OK) return memory.refused ? kTextureDecodeOutOfMemory : 0;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};

    const uint64_t bits = uint64_t(h.channels) * uint64_t(h.depth);
    const size_t step = size_t(bits < 8 ? 1 : bits / 8);
    const uint64_t widest = (uint64_t(h.width) * bits + 7) / 8 + 1;
    if (2 * widest > memory.limit - memory.used) return kTextureDecodeOutOfMemory;
    std::vector<uint8_t> rows;
    try {
        rows.assign(size_t(2 * widest), 0);
    } catch (const std::bad_alloc&) {
        return kTextureDecodeOutOfMemory;
    }
    memory.used += 2 * widest;
    uint8_t* current = rows.data();
    uint8_t* above = rows.data() + widest;

    size_t next_chunk = first_data;
    const auto next_data = [&]() -> bool {
        // The next IDAT's bytes as the inflater's input; false at IEND or the end of the file.
        for (at = next_chunk; size - at >= 12;) {
            const uint32_t length = be32(data + at);
            if (length > size - at - 12 || same_type(data + at, "IEND")) return false;
            const size_t here = at;
            at += 12 + size_t(length);
            if (same_type(data + here, "IDAT")) {
                next_chunk = at;
                z.next_in = const_cast<Bytef*>(data + here + 8);
                z.avail_in = length;
                return true;
            }
        }
        return false;
    };
    static const Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const Pass whole[1] = {{0, 0, 1, 1}};
    const Pass* passes = h.interlace ? adam7 : whole;
    const int pass_count = h.interlace ? 7 : 1;
    bool stream_end = false;
    for (int p = 0; p < pass_count; ++p) {
        const Pass& pass = passes[p];
        if (pass.x0 >= h.width || pass.y0 >= h.height) continue;
        const uint64_t pw = (uint64_t(h.width) - pass.x0 + pass.dx - 1) / pass.dx;
        const uint64_t ph = (uint64_t(h.height) - pass.y0 + pass.dy - 1) / pass.dy;
        const size_t row_bytes = size_t((pw * bits + 7) / 8);
        std::memset(above, 0, row_bytes + 1);
        for (uint64_t r = 0; r < ph; ++r) {
            z.next_out = current;
            z.avail_out = uInt(row_bytes + 1);
            while (z.avail_out != 0) {
                if (stream_end) return 0;
                if (z.avail_in == 0 && !next_data()) return 0;
                const int result = inflate(&z, Z_NO_FLUSH);
                if (result == Z_STREAM_END) stream_end = true;
                else if (result == Z_MEM_ERROR || memory.refused) return kTextureDecodeOutOfMemory;
                else if (result != Z_OK && result != Z_BUF_ERROR) return 0;
            }
            if (!unfilter(current, above, row_bytes, step)) return 0;
            uint8_t* out = rgba + ((uint64_t(pass.y0) + r * pass.dy) * h.width + pass.x0) * 4;
            convert(h, palette, key, current + 1, pw, out, pass.dx);
            std::swap(current, above);
        }
    }
    return 1;
}

}  // namespace

int texture_png_size(const uint8_t* data, size_t size, uint32_t* width, uint32_t* height) {
    Header h;
    if (data == nullptr || !read_header(data, size, &h)) return 0;
    *width = h.width;
    *height = h.height;
    return 1;
}

int texture_png_decode(const uint8_t* data, size_t size, uint64_t memory, uint8_t* rgba, uint32_t width,
                       uint32_t height) {
    Header h;
    if (data == nullptr || rgba == nullptr || !read_header(data, size, &h)) return 0;
    if (h.width != width || h.height != height) return kTextureDecodeSizeChanged;
    Memory counted{memory, 0, false};
    return decode(data, size, h, counted, rgba);
}
