// The replacement-texture session: opens a pack folder, chooses its reader, answers the OpenGL
// renderer's draw lookups and keeps the counters the debug server reports.
#include "gpu/hd_textures/hd_textures_session.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <new>

#include "gpu/hd_textures/hd_session_internal.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/opengl/gl_hd_cache.h"
#include "gpu/opengl/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/textures/draw_query.h"

namespace fs = std::filesystem;
using hd_session::Session;

namespace {

std::unique_ptr<Session> s_session;
uint16_t* s_vram = nullptr;
uint64_t s_generation = 1;

constexpr uint64_t kPreloadBudget = uint64_t(512) << 20;
constexpr int kPreloadThreads = 4;

struct Lease {
    HdTexturePixels beetle;
};

void put(char* buffer, size_t size, const std::string& text) {
    if (buffer != nullptr && size > 0) std::snprintf(buffer, size, "%s", text.c_str());
}

bool beetle_folder(const fs::path& root) {
    std::error_code ec;
    if (fs::exists(root / "Hashes.ini", ec) || fs::exists(root.parent_path() / "Hashes.ini", ec)) return true;
    const std::string name = root.filename().string();
    const std::string suffix = "-texture-replacements";
    return name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void preload(Session& session) {
    const auto start = std::chrono::steady_clock::now();
    TexturePreloadStats stats{};
    const int result = hd_texture_pack_preload(session.beetle, kPreloadBudget, kPreloadThreads, &stats);
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (stats.total <= 0 && result >= 0) return;
    const char* suffix = result < 0 ? " (preload error)" : result == 1 ? " (complete)" : " (partial)";
    std::printf("psxzorv: texture pack: preloaded %d/%d images (%.1f MiB) in %lld ms%s; %d over the %u MiB preload "
                "cap, %d failed (%d worker errors); the rest decode on demand\n",
                stats.loaded, stats.total, double(stats.bytes) / 1048576.0, ms, suffix, stats.over_cap, 512u,
                stats.failed, stats.worker_errors);
    std::fflush(stdout);
}

// Moves the old session's tracking into the new one; false with the reason.
bool carry_tracking(Session& from, Session& to, std::string* error) {
    if (from.beetle != nullptr && to.beetle != nullptr) {
        uint8_t* blob = nullptr;
        size_t size = 0;
        if (!hd_texture_pack_tracking_state_save(from.beetle, &blob, &size)) {
            *error = "Could not save Beetle texture-upload tracking during reload.";
            return false;
        }
        const int loaded = hd_texture_pack_tracking_state_load(to.beetle, blob, size);
        std::free(blob);
        if (!loaded) {
            *error = "Could not restore Beetle texture-upload tracking during reload.";
            return false;
        }
        to.restage = from.restage;
    }
    return true;
}

void close_session() {
    gl_renderer_set_hd_texture_mode(0);
    gl_renderer_clear_hd_texture_cache();
    s_session.reset();
    ++s_generation;
}

int lookup(uint16_t texpage, int clut_x, int clut_y, const int* limits, uint32_t window, GpuHdTextureImage* image) {
    if (image == nullptr) return 0;
    *image = GpuHdTextureImage{};
    Session* session = s_session.get();
    if (session == nullptr) return 0;
    ++session->draw_queries;
    HdTextureDrawQuery q{};
    if (!hd_texture_draw_query_build(texpage, clut_x, clut_y, limits, window, s_vram, &q)) return 0;
    // Dumping unknown textures belongs to the folder-format reader, which is not built yet.
    if (!session->replacements || session->beetle == nullptr) return 0;
    HdTextureMatch match{};
    if (hd_texture_pack_match(session->beetle, &q, &match) != 1) return 0;
    Lease* lease = new (std::nothrow) Lease{};
    if (lease == nullptr) return 0;
    ++session->matched_draws;
    hd_texture_pack_request_decode(session->beetle, match.texture_hash, match.palette_hash);
    if (hd_texture_pack_acquire_decoded(session->beetle, match.texture_hash, match.palette_hash, &lease->beetle) != 1) {
        delete lease;
        return 0;
    }
    const uint32_t per_word = 4u >> q.depth;
    image->pixels = lease->beetle.pixels;
    image->width = int32_t(lease->beetle.width);
    image->height = int32_t(lease->beetle.height);
    image->stride = int32_t(lease->beetle.stride);
    image->extent_w = per_word * match.upload_width;
    image->extent_h = match.upload_height;
    image->origin_x = int32_t(q.u_min & ~(per_word - 1)) - int32_t(per_word * match.origin_x);
    image->origin_y = int32_t(q.v_min) - int32_t(match.origin_y);
    image->key = (uint64_t(match.texture_hash) << 32) | match.palette_hash;
    image->kind = match.palette_hash == 0xFFFFFFFFu ? 5 : 1;
    image->generation = s_generation;
    image->lease = lease;
    ++session->ready_draws;
    return 1;
}

}  // namespace

namespace hd_session {

Session* current() { return s_session.get(); }
uint16_t* vram() { return s_vram; }

void tracking_reset(Session& session) {
    gl_renderer_clear_hd_texture_cache();
    session.copy_pending = false;
    hd_texture_pack_reset_tracking(session.beetle);
}

}  // namespace hd_session

extern "C" int gpu_hd_textures_configure(const char* path, int replacements, int dumps, char* error,
                                         size_t error_size) {
    put(error, error_size, "");
    const std::string root = path != nullptr ? path : "";
    if (root.empty()) {
        if (replacements != 0 || dumps != 0) {
            put(error, error_size, "Select an external texture-pack directory.");
            return 0;
        }
        close_session();
        return 1;
    }
    auto session = std::make_unique<Session>();
    session->root = root;
    session->replacements = replacements != 0;
    session->dump = dumps != 0;
    try {
        const fs::path folder = root;
        char message[256] = "";
        if (beetle_folder(folder)) {
            if (!hd_texture_pack_create(root.c_str(), &session->beetle, message, sizeof message)) {
                put(error, error_size, message);
                return 0;
            }
        } else {
            hd_texture_pack_create(root.c_str(), &session->beetle, message, sizeof message);
        }
        if (session->beetle == nullptr) {
            // The folder format's layout; its reader is not built yet, so such a folder replaces nothing.
            const fs::path base = folder.filename() == "replacements" ? folder.parent_path() : folder;
            fs::create_directories(base / "replacements");
            fs::create_directories(base / "dumps");
        }
    } catch (const std::exception& e) {
        put(error, error_size, e.what());
        return 0;
    }
    if (session->replacements && session->beetle != nullptr) preload(*session);
    if (s_session) {
        gl_renderer_clear_hd_texture_cache();
        const bool active = s_session->replacements || s_session->dump;
        std::string reason;
        if (active && s_session->root == root && !carry_tracking(*s_session, *session, &reason)) {
            put(error, error_size, reason);
            return 0;
        }
    }
    gl_renderer_set_hd_texture_mode(session->replacements ? 1 : session->dump ? 1 : 0);
    gl_renderer_clear_hd_texture_cache();
    s_session = std::move(session);
    ++s_generation;
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(s_session->beetle, &info);
    std::printf("psxzorv: texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", root.c_str(),
                size_t(info.replacement_count), size_t(info.ambiguous_count), size_t(0));
    std::fflush(stdout);
    return 1;
}

extern "C" void gpu_hd_textures_shutdown(void) { close_session(); }

extern "C" int gpu_hd_textures_reload(char* error, size_t error_size) {
    if (!s_session) {
        put(error, error_size, "No texture-pack session is active.");
        return 0;
    }
    const std::string root = s_session->root;
    return gpu_hd_textures_configure(root.c_str(), s_session->replacements, s_session->dump, error, error_size);
}

extern "C" void gpu_hd_textures_set_dump_enabled(int on) {
    Session* session = s_session.get();
    const bool want = on != 0;
    if (session == nullptr || session->dump == want) return;
    gl_renderer_render_thread_sync("hd_set_dump");
    if (want && !session->replacements) hd_session::tracking_reset(*session);
    gl_renderer_set_hd_texture_mode(want || session->replacements ? 1 : 0);
    session->dump = want;
    session->dump_failed = false;
}

extern "C" int gpu_hd_textures_dump_enabled(void) { return s_session && s_session->dump ? 1 : 0; }
extern "C" int gpu_hd_textures_active(void) {
    return s_session && (s_session->replacements || s_session->dump) ? 1 : 0;
}

extern "C" void gpu_hd_textures_get_diag(GpuHdTexturesDiag* out) {
    *out = GpuHdTexturesDiag{};
    Session* session = s_session.get();
    if (session == nullptr) return;
    gl_renderer_render_thread_sync("hd_diag");
    put(out->root, sizeof out->root, session->root);
    out->active = gpu_hd_textures_active();
    out->replacements = session->replacements;
    out->dump = session->dump && !session->dump_failed;
    out->format = session->beetle != nullptr ? 1 : 2;
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(session->beetle, &info);
    uint64_t* c = out->counters;
    c[0] = info.replacement_count;
    c[1] = session->draw_queries;
    c[2] = session->matched_draws;
    c[3] = session->ready_draws;
    c[4] = session->applied_draws;
    c[10] = session->gl_uploads;
    c[11] = session->gl_evictions;
    put(out->diagnostic, sizeof out->diagnostic, session->last_error);
}

extern "C" void gpu_hd_textures_note_applied(void) {
    if (s_session) ++s_session->applied_draws;
}

extern "C" void gpu_hd_textures_note_gl_cache(int evicted) {
    if (!s_session) return;
    if (evicted != 0) ++s_session->gl_evictions;
    else ++s_session->gl_uploads;
}

extern "C" void gpu_hd_textures_bind_vram(uint16_t* vram) { s_vram = vram; }

extern "C" int gpu_hd_textures_acquire_gl_draw(uint16_t texpage, int clut_x, int clut_y, const int* limits,
                                               uint32_t window, int, GpuHdTextureImage* image) {
    return lookup(texpage, clut_x, clut_y, limits, window, image);
}

extern "C" void gpu_hd_textures_release_image(GpuHdTextureImage* image) {
    if (image == nullptr) return;
    if (Lease* lease = static_cast<Lease*>(image->lease)) {
        hd_texture_pixels_release(&lease->beetle);
        delete lease;
    }
    *image = GpuHdTextureImage{};
}

extern "C" void gpu_hd_textures_observe_draw(uint16_t texpage, int clut_x, int clut_y, const int* rect,
                                             uint32_t window, int) {
    Session* session = s_session.get();
    if (session == nullptr || !session->dump || session->dump_failed || rect == nullptr) return;
    HdTextureDrawQuery q{};
    if (!hd_texture_draw_query_build(texpage, clut_x, clut_y, rect, window, s_vram, &q)) return;
    // Counted; writing the dump belongs to the folder-format reader, which is not built yet.
    ++session->draw_queries;
}
