// Composition of partial name-keyed matches: one image over a draw's texels, from its VRAM texels
// scaled up with the decoded parts painted over them, cached by signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "gpu/name_keyed_pack/duck_texture_pack.h"
#include "gpu/textures/draw_query.h"

namespace hd_composition {

constexpr size_t kMaxParts = 64;

struct Composition {
    std::vector<uint64_t> signature;
    std::vector<uint8_t> pixels;  // RGBA8, stride width x 4
    uint32_t width = 0, height = 0;
    uint64_t key = 0;
    uint64_t last_use = 0;
    uint64_t mask = 0;
};

// The decoded images of the parts, slot i for part i; released when it goes away.
struct DecodedParts {
    DuckTexturePixels slots[kMaxParts] = {};
    DecodedParts() = default;
    DecodedParts(const DecodedParts&) = delete;
    DecodedParts& operator=(const DecodedParts&) = delete;
    ~DecodedParts() {
        for (DuckTexturePixels& slot : slots) duck_texture_pixels_release(&slot);
    }
};

// The session's compositions, oldest first, and their counters.
struct Cache {
    std::vector<std::shared_ptr<Composition>> entries;
    uint64_t bytes = 0;
    uint64_t use_clock = 0;
    uint64_t hits = 0, builds = 0, pixels = 0;
};

// Everything the picture depends on; fills the draw's palette (16, 256 or no entries).
std::vector<uint64_t> signature(const HdTextureDrawQuery& q, const DuckTextureMatch* parts, size_t count, int linear,
                                uint16_t palette[256]);
// The cached composition of that signature and mask, counted as a hit; null when there is none.
std::shared_ptr<Composition> find(Cache& cache, const std::vector<uint64_t>& signature, uint64_t mask);
// Builds (or finds) the composition of the ready parts; null when it is refused. May throw
// std::bad_alloc, leaving the cache consistent.
std::shared_ptr<Composition> compose(Cache& cache, const HdTextureDrawQuery& q, const DuckTextureMatch* parts,
                                     const DecodedParts& decoded, size_t count, const std::vector<uint64_t>& signature,
                                     const uint16_t palette[256], int linear);

}  // namespace hd_composition
