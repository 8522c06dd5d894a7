// The replacement-texture GL cache.
#include "gpu/opengl/drawing/gl_hd_cache.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "gpu/opengl/gl_internal.h"
#include "gpu/opengl/gl_neighbours.h"
#include "gpu/opengl/gl_settings.h"
#include "runtime/env_switch.h"

namespace {

constexpr uint32_t kSiteEvict = 0x0B05;
constexpr uint32_t kSiteClear = 0x0B06;
constexpr int kEntries = 4096;
constexpr int kHints = 8192;
constexpr GLenum kMaxAnisotropy = 0x84FE;  // GL_TEXTURE_MAX_ANISOTROPY

struct Entry {
    uint64_t generation = 0, key = 0, stamp = 0;
    GLuint texture = 0;  // 0: free
    uint64_t bytes = 0;
    int width = 0, height = 0;
};

Entry s_entries[kEntries];
uint16_t s_hints[kHints];  // entry index + 1, 0 empty
uint64_t s_bytes = 0;
uint64_t s_stamp = 0;
bool s_budget_read = false;
uint64_t s_budget = 0;

int hint_slot(uint64_t key, uint64_t generation) {
    return static_cast<int>(((key ^ (generation * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull) >> 51);
}

// The live entry of the pair, -1 when none; a scan that finds it stores it in the hint slot.
int find(uint64_t key, uint64_t generation) {
    const int slot = hint_slot(key, generation);
    const int hinted = s_hints[slot] - 1;
    if (hinted >= 0) {
        const Entry& e = s_entries[hinted];
        if (e.texture != 0 && e.key == key && e.generation == generation) return hinted;
    }
    for (int i = 0; i < kEntries; ++i) {
        const Entry& e = s_entries[i];
        if (e.texture != 0 && e.key == key && e.generation == generation) {
            s_hints[slot] = static_cast<uint16_t>(i + 1);
            return i;
        }
    }
    return -1;
}

int first_free() {
    for (int i = 0; i < kEntries; ++i)
        if (s_entries[i].texture == 0) return i;
    return -1;
}

// Frees the least recently used entry (the first on ties); false when nothing is cached.
bool evict_one() {
    int victim = -1;
    for (int i = 0; i < kEntries; ++i)
        if (s_entries[i].texture != 0 && (victim < 0 || s_entries[i].stamp < s_entries[victim].stamp)) victim = i;
    if (victim < 0) return false;
    gl_flush_batches(kSiteEvict);
    hiw_flush_queue();
    Entry& e = s_entries[victim];
    glf.DeleteTextures(1, &e.texture);
    gpu_hd_textures_note_gl_cache(1);
    s_bytes -= e.bytes;
    e = Entry{};
    return true;
}

// A mipmapped RGBA8 texture of the image on unit 2; 0 when GL refused it.
GLuint make_texture(const GpuHdTextureImage& image) {
    while (glf.GetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glf.ActiveTexture(GL_TEXTURE2);
    glf.GenTextures(1, &texture);
    glf.BindTexture(GL_TEXTURE_2D, texture);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glf.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const int anisotropy = gl_renderer_settings().anisotropy;
    if (anisotropy > 1) glf.TexParameteri(GL_TEXTURE_2D, kMaxAnisotropy, anisotropy);
    glf.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glf.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glf.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels);
    glf.GenerateMipmap(GL_TEXTURE_2D);
    const bool failed = glf.GetError() != GL_NO_ERROR;
    glf.BindTexture(GL_TEXTURE_2D, 0);
    glf.ActiveTexture(GL_TEXTURE0);
    if (failed) {
        glf.DeleteTextures(1, &texture);
        return 0;
    }
    return texture;
}

void forget_all(bool delete_textures) {
    for (Entry& e : s_entries) {
        if (e.texture != 0 && delete_textures) glf.DeleteTextures(1, &e.texture);
        e = Entry{};
    }
    std::fill(std::begin(s_hints), std::end(s_hints), uint16_t{0});
    s_bytes = 0;
}

bool cacheable(const GpuHdTextureImage& image) {
    if (image.pixels == nullptr || image.width <= 0 || image.height <= 0) return false;
    if (image.extent_w == 0 || image.extent_h == 0) return false;
    if (static_cast<int64_t>(image.stride) != static_cast<int64_t>(image.width) * 4) return false;
    const int limit = g_gl_scale.gpu_dim_limit;
    if (limit > 0 && (image.width > limit || image.height > limit)) return false;
    return static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * 4 <= hd_gl_cache_budget();
}

}  // namespace

GLuint hd_gl_cache_texture(const GpuHdTextureImage& image) {
    const int hit = find(image.key, image.generation);
    if (hit >= 0) {
        s_entries[hit].stamp = ++s_stamp;
        return s_entries[hit].texture;
    }
    if (!gl_ready() || !cacheable(image)) return 0;
    const uint64_t bytes = static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.height) * 4;
    int slot = first_free();
    while (slot < 0 || s_bytes + bytes > hd_gl_cache_budget()) {
        if (!evict_one()) return 0;
        slot = first_free();
    }
    const GLuint texture = make_texture(image);
    if (texture == 0) return 0;
    Entry& e = s_entries[slot];
    e.generation = image.generation;
    e.key = image.key;
    e.stamp = ++s_stamp;
    e.texture = texture;
    e.bytes = bytes;
    e.width = image.width;
    e.height = image.height;
    s_hints[hint_slot(image.key, image.generation)] = static_cast<uint16_t>(slot + 1);
    s_bytes += bytes;
    gpu_hd_textures_note_gl_cache(0);
    return texture;
}

void hd_gl_cache_budget_configure(const char* mib) {
    const long long value = (mib == nullptr || *mib == '\0') ? 2048 : std::atoll(mib);
    s_budget = static_cast<uint64_t>(std::clamp(value, 64LL, 16384LL)) << 20;
    s_budget_read = true;
}

uint64_t hd_gl_cache_budget(void) {
    if (!s_budget_read) hd_gl_cache_budget_configure(env_switch_text("PSX_HD_GL_CACHE_MIB"));
    return s_budget;
}

void hd_gl_cache_delete_all(void) { forget_all(g_gl_ctx.context != nullptr); }

extern "C" {

void gl_renderer_clear_hd_texture_cache(void) {
    gl_acquire("clear_hd_texture_cache");
    const bool ready = gl_ready();
    if (ready) {
        gl_flush_batches(kSiteClear);
        hiw_flush_queue();
    }
    forget_all(ready);
}

int gl_renderer_hd_texture_cached(uint64_t key, uint64_t generation, int* width, int* height) {
    const int hit = find(key, generation);
    if (hit < 0) return 0;
    if (width) *width = s_entries[hit].width;
    if (height) *height = s_entries[hit].height;
    return 1;
}

}  // extern "C"
