// Icon writers: square scaling (nearest, area averaging or bilinear, alpha-weighted), the ICO and
// PNG encoders, files written whole under ".part" and renamed; and the card save's icon.
#include "launcher/artwork/launcher_icons.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/setup/content_hashes.h"
#include "runtime/path_trust.h"

namespace {

constexpr int kSides[4] = {16, 32, 48, 256};

int div_round(long long a, long long b) { return static_cast<int>((2 * a + b) / (2 * b)); }

uint8_t clamp_byte(double v) {
    const double r = std::floor(v + 0.5);
    return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

void put16(std::string& d, uint32_t v) {
    d += static_cast<char>(v & 0xFF);
    d += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& d, uint32_t v) {
    put16(d, v & 0xFFFF);
    put16(d, v >> 16);
}
void put32_be(std::string& d, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) d += static_cast<char>((v >> s) & 0xFF);
}

// Writes `data` to `path` under "path.part", then renames it into place; false leaves no .part file.
bool icon_save(const char* path, const std::string& data) {
    if (path == nullptr || path[0] == '\0' || std::strlen(path) >= 1100) return false;
    const std::string part = std::string(path) + ".part";
    FILE* f = path_create_file(part.c_str(), "wb");
    if (f == nullptr) return false;
    const bool written = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    const bool flushed = std::fflush(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !flushed || !closed) {
        std::remove(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), path) != 0) {
        std::remove(path);
        if (std::rename(part.c_str(), path) != 0) {
            std::remove(part.c_str());
            return false;
        }
    }
    return true;
}

std::string png_chunk(const char* type, const std::string& data) {
    std::string c;
    put32_be(c, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    c += body;
    put32_be(c, zorvui_crc32_compute(body.data(), body.size()));
    return c;
}

}  // namespace

extern "C" void launcher_icon_square(const uint8_t* src, int width, int height, int side, int nearest, uint8_t* out) {
    if (side < 1 || out == nullptr) return;
    std::memset(out, 0, static_cast<size_t>(side) * side * 4);
    if (src == nullptr || width <= 0 || height <= 0) return;
    int sw, sh;
    if (height > width) {
        sh = side;
        sw = std::max(1, div_round(static_cast<long long>(side) * width, height));
    } else {
        sw = side;
        sh = std::max(1, div_round(static_cast<long long>(height) * side, width));
    }
    const int ox = (side - sw) / 2, oy = (side - sh) / 2;
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            uint8_t* o = out + (static_cast<size_t>(y + oy) * side + (x + ox)) * 4;
            if (nearest != 0) {
                const int sx = static_cast<int>(static_cast<long long>(width) * (2 * x + 1) / (2LL * sw));
                const int sy = static_cast<int>(static_cast<long long>(height) * (2 * y + 1) / (2LL * sh));
                std::memcpy(o, src + (static_cast<size_t>(sy) * width + sx) * 4, 4);
                continue;
            }
            double sum[3] = {}, alpha = 0, weight = 0;
            const auto add = [&](int px, int py, double w) {
                const uint8_t* p = src + (static_cast<size_t>(py) * width + px) * 4;
                const double wa = w * p[3];
                for (int c = 0; c < 3; ++c) sum[c] += wa * p[c];
                alpha += wa;
                weight += w;
            };
            if (sw < width || sh < height) {
                const double x0 = static_cast<double>(x) * width / sw, x1 = static_cast<double>(x + 1) * width / sw;
                const double y0 = static_cast<double>(y) * height / sh, y1 = static_cast<double>(y + 1) * height / sh;
                for (int py = static_cast<int>(y0); py < height && py < y1; ++py) {
                    const double wy = std::min<double>(py + 1, y1) - std::max<double>(py, y0);
                    for (int px = static_cast<int>(x0); px < width && px < x1; ++px) {
                        const double wx = std::min<double>(px + 1, x1) - std::max<double>(px, x0);
                        if (wx > 0 && wy > 0) add(px, py, wx * wy);
                    }
                }
            } else {
                const double fx = std::clamp((x + 0.5) * width / sw - 0.5, 0.0, width - 1.0);
                const double fy = std::clamp((y + 0.5) * height / sh - 0.5, 0.0, height - 1.0);
                const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
                const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
                const double ax = fx - x0, ay = fy - y0;
                add(x0, y0, (1 - ax) * (1 - ay));
                add(x1, y0, ax * (1 - ay));
                add(x0, y1, (1 - ax) * ay);
                add(x1, y1, ax * ay);
            }
            if (alpha <= 0 || weight <= 0) continue;  // transparent black
            for (int c = 0; c < 3; ++c) o[c] = clamp_byte(sum[c] / alpha);
            o[3] = clamp_byte(alpha / weight);
        }
    }
}

extern "C" int launcher_icon_write_ico(const char* path, const uint8_t* rgba, int width, int height, int nearest) {
    std::string images[4];
    std::vector<uint8_t> square(256 * 256 * 4);
    for (int i = 0; i < 4; ++i) {
        const int side = kSides[i];
        launcher_icon_square(rgba, width, height, side, nearest, square.data());
        const int mask_row = (side + 31) / 32 * 4;
        const uint32_t pixel_bytes = static_cast<uint32_t>(side) * side * 4;
        std::string& d = images[i];
        put32(d, 40);
        put32(d, static_cast<uint32_t>(side));
        put32(d, static_cast<uint32_t>(2 * side));
        put16(d, 1);
        put16(d, 32);
        put32(d, 0);
        put32(d, pixel_bytes + static_cast<uint32_t>(mask_row) * side);
        d.append(16, '\0');
        for (int y = side - 1; y >= 0; --y) {
            for (int x = 0; x < side; ++x) {
                const uint8_t* p = &square[(static_cast<size_t>(y) * side + x) * 4];
                d += static_cast<char>(p[2]);
                d += static_cast<char>(p[1]);
                d += static_cast<char>(p[0]);
                d += static_cast<char>(p[3]);
            }
        }
        for (int y = side - 1; y >= 0; --y) {
            std::string row(static_cast<size_t>(mask_row), '\0');
            for (int x = 0; x < side; ++x) {
                if (square[(static_cast<size_t>(y) * side + x) * 4 + 3] == 0) row[x / 8] |= static_cast<char>(0x80 >> (x % 8));
            }
            d += row;
        }
    }
    std::string file;
    put16(file, 0);
    put16(file, 1);
    put16(file, 4);
    uint32_t offset = 6 + 4 * 16;
    for (int i = 0; i < 4; ++i) {
        const int side = kSides[i];
        file += static_cast<char>(side == 256 ? 0 : side);
        file += static_cast<char>(side == 256 ? 0 : side);
        file += '\0';
        file += '\0';
        put16(file, 1);
        put16(file, 32);
        put32(file, static_cast<uint32_t>(images[i].size()));
        put32(file, offset);
        offset += static_cast<uint32_t>(images[i].size());
    }
    for (const std::string& image : images) file += image;
    return icon_save(path, file) ? 1 : 0;
}

extern "C" int launcher_icon_write_png(const char* path, const uint8_t* rgba, int width, int height, int side,
                                       int nearest) {
    if (side < 1 || side > 1024) return 0;
    std::vector<uint8_t> square(static_cast<size_t>(side) * side * 4);
    launcher_icon_square(rgba, width, height, side, nearest, square.data());
    std::string raw;
    for (int y = 0; y < side; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(&square[static_cast<size_t>(y) * side * 4]), static_cast<size_t>(side) * 4);
    }
    std::string z("\x78\x01", 2);
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z += static_cast<char>(at + n == raw.size() ? 1 : 0);
        put16(z, static_cast<uint32_t>(n));
        put16(z, static_cast<uint32_t>(~n & 0xFFFF));
        z.append(raw, at, n);
    }
    uint32_t a = 1, b = 0;
    for (const char c : raw) {
        a = (a + static_cast<uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    put32_be(z, b << 16 | a);
    std::string ihdr;
    put32_be(ihdr, static_cast<uint32_t>(side));
    put32_be(ihdr, static_cast<uint32_t>(side));
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    const std::string file =
        std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) + png_chunk("IDAT", z) + png_chunk("IEND", "");
    return icon_save(path, file) ? 1 : 0;
}

extern "C" int launcher_icon_from_memcard(const char* card_path, const char* const* codes, int count, uint8_t* out,
                                          int* out_block) {
    if (card_path == nullptr || out == nullptr) return 0;
    struct stat st {};
    if (stat(card_path, &st) != 0) return 0;
    const long size = static_cast<long>(st.st_size);
    if (size != 131072 && size != 131072 + 64 && size != 131072 + 3904) return 0;
    FILE* f = std::fopen(card_path, "rb");
    if (f == nullptr) return 0;
    std::vector<uint8_t> card(131072);
    const bool read = std::fseek(f, size - 131072, SEEK_SET) == 0 && std::fread(card.data(), 1, card.size(), f) == card.size();
    std::fclose(f);
    if (!read || card[0] != 'M' || card[1] != 'C') return 0;
    const auto reduce = [](const char* text, size_t limit) {
        std::string r;
        for (size_t i = 0; i < limit && text[i] != '\0'; ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (std::isalnum(c)) r += static_cast<char>(std::toupper(c));
        }
        return r;
    };
    for (int frame = 1; frame <= 15; ++frame) {
        const uint8_t* e = &card[static_cast<size_t>(frame) * 128];
        if (e[0] != 0x51 || e[1] != 0 || e[2] != 0 || e[3] != 0) continue;
        if (std::any_of(e + 10, e + 22, [](uint8_t b) { return b == 0; })) continue;
        char product[11] = {};
        std::memcpy(product, e + 12, 10);
        const std::string own = reduce(product, 10);
        if (own.empty() || own.size() > 15) continue;
        bool match = false;
        for (int i = 0; i < count && !match; ++i) {
            if (codes == nullptr || codes[i] == nullptr) continue;
            const std::string code = reduce(codes[i], std::strlen(codes[i]));
            match = code.size() <= 15 && code == own;
        }
        if (!match) continue;
        const uint8_t* block = &card[static_cast<size_t>(frame) * 8192];
        if (block[0] != 'S' || block[1] != 'C' || block[2] < 0x11 || block[2] > 0x13) continue;
        for (int i = 0; i < 256; ++i) {
            const int index = (block[128 + i / 2] >> ((i & 1) * 4)) & 0x0F;
            const uint16_t c = static_cast<uint16_t>(block[96 + index * 2] | block[96 + index * 2 + 1] << 8);
            uint8_t* o = out + i * 4;
            if (c == 0) {
                std::memset(o, 0, 4);
                continue;
            }
            const int v[3] = {c & 31, (c >> 5) & 31, (c >> 10) & 31};
            for (int k = 0; k < 3; ++k) o[k] = static_cast<uint8_t>(v[k] << 3 | v[k] >> 2);
            o[3] = 255;
        }
        if (out_block != nullptr) *out_block = frame;
        return 1;
    }
    return 0;
}
