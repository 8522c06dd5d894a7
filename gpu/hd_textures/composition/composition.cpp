// Composition of partial name-keyed matches over the draw's own texels.
#include "gpu/hd_textures/composition/composition.h"

#include <algorithm>
#include <cmath>

namespace hd_composition {

namespace {

constexpr uint32_t kMaxSide = 8192;
constexpr uint64_t kMaxBytes = 67108864;
constexpr size_t kMaxEntries = 256;

// The composition serial: never reset, so keys stay unique across sessions.
uint64_t s_serial = 0;

uint8_t channel(uint16_t word, int shift) { return uint8_t((((word >> shift) & 31u) * 255u + 15u) / 31u); }

void base_pixel(uint16_t word, uint8_t* out) {
    out[0] = channel(word, 0);
    out[1] = channel(word, 5);
    out[2] = channel(word, 10);
    out[3] = word == 0 ? 0 : (word & 0x8000) ? 128 : 255;
}

// 0 transparent, 1 semi-transparent, 2 opaque.
int alpha_class(const uint8_t* p, bool marked) {
    if (marked) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) return 0;
        if (p[3] < 243) return 1;
        return (p[0] == 0 && p[1] == 0 && p[2] == 0) ? 0 : 2;
    }
    return p[3] < 128 ? 0 : 2;
}

int clamp_int(double v, int hi) { return std::clamp(static_cast<int>(v), 0, hi); }

}  // namespace

std::vector<uint64_t> signature(const HdTextureDrawQuery& q, const DuckTextureMatch* parts, size_t count, int linear,
                                uint16_t palette[256]) {
    const uint32_t per_word = 4u >> q.depth;
    const size_t entries = q.depth == 0 ? 16 : q.depth == 1 ? 256 : 0;
    for (size_t i = 0; i < entries; ++i)
        palette[i] = q.vram[size_t(q.clut_y % 512) * 1024 + (q.clut_x + i) % 1024];
    const uint32_t x = uint16_t(q.page_x + q.u_min / per_word), y = uint16_t(q.page_y + q.v_min);
    const uint32_t w = uint16_t(q.u_max / per_word - q.u_min / per_word + 1), h = uint16_t(q.v_max - q.v_min + 1);
    std::vector<uint64_t> sig = {
        q.page_x + (uint64_t{q.page_y} << 16) + (uint64_t{q.depth} << 32),
        q.u_min + (uint64_t{q.v_min} << 8) + (uint64_t{q.u_max} << 16) + (uint64_t{q.v_max} << 24),
        duck_texture_hash_rect(q.vram, q.vram_words, x, y, w, h),
        duck_texture_hash_words_le(palette, entries),
        linear ? 1u : 0u,
    };
    for (size_t i = 0; i < count; ++i) {
        const DuckTextureMatch& p = parts[i];
        for (const uint64_t v : {p.entry, uint64_t(uint32_t(p.image_x)), uint64_t(uint32_t(p.image_y)), uint64_t{p.image_w},
                                 uint64_t{p.image_h}, uint64_t(uint32_t(p.part_x)), uint64_t(uint32_t(p.part_y)),
                                 uint64_t{p.part_w}, uint64_t{p.part_h}, uint64_t{p.key.semi_transparent ? 1u : 0u}})
            sig.push_back(v);
    }
    return sig;
}

std::shared_ptr<Composition> find(Cache& cache, const std::vector<uint64_t>& signature, uint64_t mask) {
    for (const std::shared_ptr<Composition>& c : cache.entries) {
        if (c->mask != mask || c->signature != signature) continue;
        ++cache.hits;
        c->last_use = ++cache.use_clock;
        return c;
    }
    return nullptr;
}

std::shared_ptr<Composition> compose(Cache& cache, const HdTextureDrawQuery& q, const DuckTextureMatch* parts,
                                     const DecodedParts& decoded, size_t count, const std::vector<uint64_t>& signature,
                                     const uint16_t palette[256], int linear) {
    const uint32_t per_word = 4u >> q.depth;
    if (q.u_max / per_word + q.page_x > 1023u || q.v_max + q.page_y > 511u) return nullptr;
    uint64_t mask = 0;
    double sx = 1.0, sy = 1.0;
    for (size_t i = 0; i < count; ++i) {
        const DuckTexturePixels& d = decoded.slots[i];
        if (d.pixels == nullptr) continue;
        mask |= uint64_t{1} << i;
        sx = std::max(sx, double(d.width) / parts[i].image_w);
        sy = std::max(sy, double(d.height) / parts[i].image_h);
    }
    if (auto hit = find(cache, signature, mask)) return hit;
    const uint32_t W = uint32_t(q.u_max) - q.u_min + 1, H = uint32_t(q.v_max) - q.v_min + 1;
    const double wd = std::ceil(sx * W), hd = std::ceil(sy * H);
    if (wd > kMaxSide || hd > kMaxSide || wd * hd * 4 > double(kMaxBytes)) return nullptr;
    const uint32_t width = uint32_t(wd), height = uint32_t(hd);
    const uint64_t bytes = uint64_t{width} * height * 4;
    while (!cache.entries.empty() && (cache.entries.size() > kMaxEntries - 1 || cache.bytes + bytes > kMaxBytes)) {
        auto oldest = std::min_element(cache.entries.begin(), cache.entries.end(),
                                       [](const auto& a, const auto& b) { return a->last_use < b->last_use; });
        cache.bytes -= (*oldest)->pixels.size();
        cache.entries.erase(oldest);
    }
    auto c = std::make_shared<Composition>();
    c->signature = signature;
    c->pixels.assign(bytes, 0);
    c->width = width;
    c->height = height;
    c->mask = mask;
    ++cache.builds;
    cache.pixels += uint64_t{width} * height;

    for (uint32_t r = 0; r < height; ++r) {
        const uint32_t v = q.v_min + uint32_t((uint64_t(2 * r + 1) * H) / (uint64_t{2} * height));
        for (uint32_t col = 0; col < width; ++col) {
            const uint32_t u = q.u_min + uint32_t((uint64_t(2 * col + 1) * W) / (uint64_t{2} * width));
            uint16_t word = q.vram[size_t(q.page_y + v) * 1024 + q.page_x + u / per_word];
            if (q.depth == 0) word = palette[(word >> ((u % 4) * 4)) & 0xF];
            else if (q.depth == 1) word = palette[(word >> ((u % 2) * 8)) & 0xFF];
            base_pixel(word, &c->pixels[(size_t(r) * width + col) * 4]);
        }
    }

    for (size_t i = 0; i < count; ++i) {
        const DuckTexturePixels& d = decoded.slots[i];
        if (d.pixels == nullptr) continue;
        const DuckTextureMatch& p = parts[i];
        const bool marked = p.key.semi_transparent != 0;
        const int r0 = clamp_int(std::floor(double(height) * (p.part_y - q.v_min) / H), int(height));
        const int r1 = clamp_int(std::ceil(double(height) * (p.part_y + p.part_h - q.v_min) / H), int(height));
        const int c0 = clamp_int(std::floor(double(width) * (p.part_x - q.u_min) / W), int(width));
        const int c1 = clamp_int(std::ceil(double(width) * (p.part_x + p.part_w - q.u_min) / W), int(width));
        const int iw = int(d.width), ih = int(d.height);
        auto at = [&](int x, int y) {
            return d.pixels + size_t(std::clamp(y, 0, ih - 1)) * d.stride + size_t(std::clamp(x, 0, iw - 1)) * 4;
        };
        for (int r = r0; r < r1; ++r) {
            const double sv = q.v_min + (r + 0.5) * H / height;
            if (sv < p.part_y || sv >= p.part_y + p.part_h) continue;
            const double iy = (sv - p.image_y) * ih / p.image_h;
            for (int col = c0; col < c1; ++col) {
                const double su = q.u_min + (col + 0.5) * W / width;
                if (su < p.part_x || su >= p.part_x + p.part_w) continue;
                const double ix = (su - p.image_x) * iw / p.image_w;
                const uint8_t* nearest = at(int(std::floor(ix)), int(std::floor(iy)));
                uint8_t* out = &c->pixels[(size_t(r) * width + col) * 4];
                const int cls = alpha_class(nearest, marked);
                if (cls == 0) {
                    out[0] = out[1] = out[2] = out[3] = 0;
                    continue;
                }
                out[3] = cls == 1 ? 128 : 255;
                double sum[3] = {0, 0, 0}, weight = 0;
                if (linear) {
                    const double fx = ix - 0.5, fy = iy - 0.5;
                    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
                    const double ax = fx - x0, ay = fy - y0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const uint8_t* n = at(x0 + dx, y0 + dy);
                            if (alpha_class(n, marked) != cls) continue;
                            const double wgt = (dx ? ax : 1 - ax) * (dy ? ay : 1 - ay);
                            for (int k = 0; k < 3; ++k) sum[k] += wgt * n[k];
                            weight += wgt;
                        }
                }
                for (int k = 0; k < 3; ++k)
                    out[k] = weight > 0 ? uint8_t(std::clamp(sum[k] / weight + 0.5, 0.0, 255.0)) : nearest[k];
            }
        }
    }

    c->key = ++s_serial + (uint64_t{1} << 63);
    c->last_use = ++cache.use_clock;
    cache.entries.push_back(c);
    cache.bytes += bytes;
    return c;
}

}  // namespace hd_composition
