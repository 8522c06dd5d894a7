// VRAM events of the replacement-texture session: uploads, overwrites and copies reach the pack's
// tracking, a restage list rebuilds it after VRAM is replaced wholesale, and the residency blob
// keeps it across savestates and rewind.
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "gpu/hd_textures/hd_session_internal.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/hd_textures/hd_textures_session.h"

using hd_session::Session;

namespace {

constexpr size_t kVramWords = 524288;
constexpr size_t kRestageEntries = 256;

// The rectangle's words out of VRAM, columns modulo 1024 and rows modulo 512.
bool copy_out(const uint16_t* vram, int x, int y, int w, int h, std::vector<uint16_t>* words) {
    try {
        words->resize(size_t(w) * size_t(h));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int r = 0; r < h; ++r) {
        const size_t row = size_t((y + r) % 512) * 1024;
        for (int c = 0; c < w; ++c) (*words)[size_t(r) * w + c] = vram[row + size_t((x + c) % 1024)];
    }
    return true;
}

void note_restage(Session& session, int x, int y, int w, int h) {
    const std::array<uint16_t, 4> entry = {uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h)};
    auto& list = session.restage;
    for (const auto& e : list) {
        if (e == entry) return;
    }
    list.push_back(entry);
    auto words = [&] {
        uint64_t sum = 0;
        for (const auto& e : list) sum += uint64_t(e[2]) * e[3];
        return sum;
    };
    while (list.size() >= 2 && (list.size() > kRestageEntries || words() > kVramWords)) list.erase(list.begin());
}

}  // namespace

extern "C" void gpu_hd_textures_reset_tracking(void) {
    if (Session* session = hd_session::current()) hd_session::tracking_reset(*session);
}

extern "C" int gpu_hd_textures_debug_uploads_at(int x, int y, char* buffer, size_t size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    Session* session = hd_session::current();
    if (session == nullptr) return 0;
    return hd_texture_pack_debug_uploads_at(session->beetle, x, y, buffer, size);
}

extern "C" void gpu_hd_textures_set_vram(uint16_t* vram) {
    gpu_hd_textures_bind_vram(vram);
    gpu_hd_textures_reset_tracking();
}

extern "C" void gpu_hd_textures_invalidate(int x, int y, int w, int h) {
    Session* session = hd_session::current();
    if (session == nullptr || w <= 0 || h <= 0) return;
    if (w > 1024 || h > 512) return hd_session::tracking_reset(*session);
    const uint32_t vx = uint32_t(((x % 1024) + 1024) % 1024), vy = uint32_t(((y % 512) + 512) % 512);
    hd_texture_pack_invalidate(session->beetle, vx, vy, uint32_t(w), uint32_t(h));
    duck_texture_pack_invalidate(session->duck, vx, vy, uint32_t(w), uint32_t(h));
}

extern "C" void gpu_hd_textures_begin_upload(int x, int y, int w, int h) { gpu_hd_textures_invalidate(x, y, w, h); }

extern "C" void gpu_hd_textures_track_upload(int x, int y, int w, int h, const uint16_t*) {
    Session* session = hd_session::current();
    const uint16_t* vram = hd_session::vram();
    if (session == nullptr || vram == nullptr || w < 1 || w > 1024 || h < 1 || h > 512) return;
    if (w == 1024 && h == 512) return hd_session::tracking_reset(*session);
    x = ((x % 1024) + 1024) % 1024;
    y = ((y % 512) + 512) % 512;
    std::vector<uint16_t> words;
    if (!copy_out(vram, x, y, w, h, &words)) return hd_session::tracking_reset(*session);
    uint32_t hash = 0;
    hd_texture_pack_track_upload(session->beetle, x, y, uint32_t(w), uint32_t(h), words.data(), words.size(), &hash);
    if (session->beetle != nullptr && hd_texture_pack_has_texture(session->beetle, hash))
        note_restage(*session, x, y, w, h);
    duck_texture_pack_track_upload(session->duck, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), vram, kVramWords);
}

extern "C" void gpu_hd_textures_begin_copy(int sx, int sy, int dx, int dy, int w, int h) {
    Session* session = hd_session::current();
    const uint16_t* vram = hd_session::vram();
    if (session == nullptr || vram == nullptr) return;
    session->copy_pending = false;
    if (w < 1 || w > 1024 || h < 1 || h > 512) return hd_session::tracking_reset(*session);
    const uint32_t vx = uint32_t(((dx % 1024) + 1024) % 1024), vy = uint32_t(((dy % 512) + 512) % 512);
    hd_texture_pack_invalidate(session->beetle, vx, vy, uint32_t(w), uint32_t(h));
    if (duck_texture_pack_begin_copy(session->duck, uint32_t(sx), uint32_t(sy), uint32_t(dx), uint32_t(dy), uint32_t(w),
                                     uint32_t(h), vram, kVramWords) > 0)
        session->copy_pending = true;
    else
        duck_texture_pack_invalidate(session->duck, vx, vy, uint32_t(w), uint32_t(h));
}

extern "C" void gpu_hd_textures_end_copy(void) {
    Session* session = hd_session::current();
    if (session == nullptr || !session->copy_pending) return;
    session->copy_pending = false;
    if (duck_texture_pack_end_copy(session->duck, hd_session::vram(), kVramWords) < 0)
        hd_session::tracking_reset(*session);
}

extern "C" void gpu_hd_textures_restage(void) {
    Session* session = hd_session::current();
    if (session == nullptr) return;
    hd_session::tracking_reset(*session);
    const uint16_t* vram = hd_session::vram();
    if (session->beetle == nullptr || vram == nullptr) return;
    std::vector<uint16_t> words;
    for (const auto& e : session->restage) {
        if (!copy_out(vram, e[0], e[1], e[2], e[3], &words)) return;
        const uint32_t hash = hd_texture_crc32_words_le(words.data(), words.size());
        if (hd_texture_pack_has_texture(session->beetle, hash))
            hd_texture_pack_track_upload(session->beetle, e[0], e[1], e[2], e[3], words.data(), words.size(), nullptr);
    }
}

extern "C" int gpu_hd_textures_residency_save(uint8_t** buffer, size_t* size) {
    if (buffer == nullptr || size == nullptr) return 0;
    *buffer = nullptr;
    *size = 0;
    Session* session = hd_session::current();
    const uint16_t* vram = hd_session::vram();
    if (session == nullptr || session->beetle == nullptr || vram == nullptr) return 0;
    uint8_t* tracking = nullptr;
    size_t tracking_size = 0;
    if (!hd_texture_pack_tracking_state_save(session->beetle, &tracking, &tracking_size)) return 0;
    uint8_t* blob = static_cast<uint8_t*>(std::malloc(tracking_size + 16));
    if (blob == nullptr) {
        std::free(tracking);
        return 0;
    }
    const uint32_t header[4] = {0, 2, hd_texture_crc32_words_le(vram, kVramWords),
                                hd_texture_pack_identity(session->beetle)};
    std::memcpy(blob, "PHDR", 4);
    for (int i = 1; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) blob[i * 4 + b] = uint8_t(header[i] >> (8 * b));
    }
    std::memcpy(blob + 16, tracking, tracking_size);
    std::free(tracking);
    *buffer = blob;
    *size = tracking_size + 16;
    return 1;
}

extern "C" int gpu_hd_textures_residency_load(const uint8_t* bytes, size_t size) {
    Session* session = hd_session::current();
    const uint16_t* vram = hd_session::vram();
    if (bytes == nullptr || size < 16 || session == nullptr || session->beetle == nullptr || vram == nullptr) return 0;
    auto u32 = [&](int at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    if (std::memcmp(bytes, "PHDR", 4) != 0 || u32(4) != 2) return 0;
    if (u32(12) != hd_texture_pack_identity(session->beetle) || u32(8) != hd_texture_crc32_words_le(vram, kVramWords))
        return 0;
    if (!hd_texture_pack_tracking_state_check(bytes + 16, size - 16)) return 0;
    return hd_texture_pack_tracking_state_load(session->beetle, bytes + 16, size - 16);
}
