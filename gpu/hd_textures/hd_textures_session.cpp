// The replacement-texture session: opens a pack folder, chooses its reader, answers the OpenGL
// renderer's draw lookups and keeps the counters the debug server reports.
#include "gpu/hd_textures/hd_textures_session.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "gpu/hd_textures/hd_session_internal.h"
#include "gpu/hd_textures/hd_textures.h"
#include "gpu/hd_textures/hd_textures_image.h"
#include "gpu/opengl/drawing/gl_hd_cache.h"
#include "gpu/opengl/render_thread/gl_render_thread.h"
#include "gpu/opengl/gl_services.h"
#include "gpu/textures/draw_query.h"
#include "runtime/path_trust.h"

namespace fs = std::filesystem;
using hd_session::Session;

namespace {

std::unique_ptr<Session> s_session;
uint16_t* s_vram = nullptr;
uint64_t s_generation = 1;
// Set while frame generation replays captured draws: they are looked up but never dumped. Kept
// beside the session, so a pack opened during a replay starts suppressed too.
bool s_suppress_dumps = false;

constexpr uint64_t kPreloadBudget = uint64_t(512) << 20;
constexpr int kPreloadThreads = 4;
constexpr uint64_t kMaxParts = hd_composition::kMaxParts;

struct Lease {
    HdTexturePixels beetle;
    DuckTexturePixels duck;
    std::shared_ptr<hd_composition::Composition> composition;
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
    TexturePreloadStats first{}, second{};
    const int first_result = duck_texture_pack_preload(session.duck, kPreloadBudget, kPreloadThreads, &first);
    int second_result = 1;
    if (session.beetle != nullptr) {
        const uint64_t left = first.bytes < kPreloadBudget ? kPreloadBudget - first.bytes : 0;
        second_result = hd_texture_pack_preload(session.beetle, left, kPreloadThreads, &second);
    }
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const bool failed = first_result < 0 || second_result < 0;
    TexturePreloadStats stats{first.total + second.total, first.loaded + second.loaded,
                              first.over_cap + second.over_cap, first.failed + second.failed,
                              first.worker_errors + second.worker_errors, first.bytes + second.bytes};
    if (stats.total <= 0 && !failed) return;
    const char* suffix = failed ? " (preload error)" : first_result == 1 && second_result == 1 ? " (complete)" : " (partial)";
    std::printf("psxzorv: texture pack: preloaded %d/%d images (%.1f MiB) in %lld ms%s; %d over the %u MiB preload "
                "cap, %d failed (%d worker errors); the rest decode on demand\n",
                stats.loaded, stats.total, double(stats.bytes) / 1048576.0, ms, suffix, stats.over_cap, 512u,
                stats.failed, stats.worker_errors);
    std::fflush(stdout);
}

// Moves the old session's tracking into the new one; false with the reason.
bool carry_tracking(Session& from, Session& to, std::string* error) {
    if (!duck_texture_pack_copy_tracking(to.duck, from.duck)) {
        *error = "Could not preserve texture-upload tracking during reload.";
        return false;
    }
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

// A dump or flush failure passes from the pack to the session, which keeps the message (and, with
// `stop`, stops dumping until the switch changes); the pack drops its own latch, so that the next
// flush writes the pending dumps afresh once the folder can be written again.
void take_dump_failure(Session& session, const char* message, bool stop) {
    session.last_error = message;
    if (stop) session.dump_failed = true;
    duck_texture_pack_reset_dump(session.duck);
}

// Reports the draw to the name-keyed pack's dumping.
void dump(Session& session, const HdTextureDrawQuery& q, int semi) {
    if (!session.dump || session.dump_failed || s_suppress_dumps) return;
    char message[256] = "";
    if (duck_texture_pack_dump_draw(session.duck, &q, semi, message, sizeof message) < 0) {
        take_dump_failure(session, message, true);
    }
}

// The ending every answered lookup shares.
int finish(Session& session, Lease* lease, GpuHdTextureImage* image) {
    image->generation = s_generation;
    image->lease = lease;
    ++session.ready_draws;
    return 1;
}

// Several parts, or one covering only part of the draw: their composition over the draw's texels.
int compose_lookup(Session& session, const HdTextureDrawQuery& q, const DuckTextureMatch* parts, uint64_t count,
                   Lease* lease, GpuHdTextureImage* image) {
    try {
        uint16_t palette[256] = {};
        const int linear = duck_texture_pack_linear_filter(session.duck);
        const std::vector<uint64_t> signature = hd_composition::signature(q, parts, count, linear, palette);
        const uint64_t all = count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1;
        std::shared_ptr<hd_composition::Composition> built = hd_composition::find(session.compositions, signature, all);
        if (!built) {
            hd_composition::DecodedParts decoded;
            bool any = false;
            for (uint64_t i = 0; i < count; ++i) {
                duck_texture_pack_request_decode(session.duck, parts[i].entry);
                any = duck_texture_pack_acquire_decoded(session.duck, parts[i].entry, &decoded.slots[i]) == 1 || any;
            }
            if (any) built = hd_composition::compose(session.compositions, q, parts, decoded, count, signature, palette, linear);
        }
        if (!built) {
            delete lease;
            return 0;
        }
        lease->composition = built;
        image->pixels = built->pixels.data();
        image->width = int32_t(built->width);
        image->height = int32_t(built->height);
        image->stride = int32_t(built->width * 4);
        image->origin_x = q.u_min;
        image->origin_y = q.v_min;
        image->extent_w = uint32_t(q.u_max) - q.u_min + 1;
        image->extent_h = uint32_t(q.v_max) - q.v_min + 1;
        image->key = built->key;
        image->kind = 4;
        return finish(session, lease, image);
    } catch (const std::bad_alloc&) {
        delete lease;
        return 0;
    }
}

// A name-keyed pack's answer: the one part when it covers the whole draw, else their composition.
int duck_lookup(Session& session, const HdTextureDrawQuery& q, int semi, bool ask_renderer, GpuHdTextureImage* image) {
    DuckTextureMatch parts[kMaxParts];
    uint64_t count = 0;
    if (duck_texture_pack_match_parts(session.duck, &q, semi, parts, kMaxParts, &count) != 1 || count == 0) return 0;
    Lease* lease = new (std::nothrow) Lease{};
    if (lease == nullptr) return 0;
    ++session.matched_draws;
    // A single image only when it is the one part and covers the draw; a finer part over a whole
    // image, or one covering part of the draw, is composed.
    const DuckTextureMatch* whole = &parts[0];
    if (count != 1 || whole->part_x > q.u_min || whole->part_y > q.v_min || q.u_max >= whole->part_x + whole->part_w ||
        q.v_max >= whole->part_y + whole->part_h)
        return compose_lookup(session, q, parts, count, lease, image);
    int width = 0, height = 0;
    if (ask_renderer && gl_renderer_hd_texture_cached(whole->entry, s_generation, &width, &height)) {
        image->width = width;
        image->height = height;
        image->stride = width * 4;
    } else {
        duck_texture_pack_request_decode(session.duck, whole->entry);
        if (duck_texture_pack_acquire_decoded(session.duck, whole->entry, &lease->duck) != 1) {
            delete lease;
            return 0;
        }
        image->pixels = lease->duck.pixels;
        image->width = int32_t(lease->duck.width);
        image->height = int32_t(lease->duck.height);
        image->stride = int32_t(lease->duck.stride);
    }
    image->origin_x = whole->image_x;
    image->origin_y = whole->image_y;
    image->extent_w = whole->image_w;
    image->extent_h = whole->image_h;
    image->key = whole->entry;
    image->kind = whole->key.semi_transparent ? 3 : 2;
    return finish(session, lease, image);
}

// With `ask_renderer` a single image that the renderer's cache holds is answered without pixels.
int lookup(uint16_t texpage, int clut_x, int clut_y, const int* limits, uint32_t window, int semi, bool ask_renderer,
           GpuHdTextureImage* image) {
    if (image == nullptr) return 0;
    *image = GpuHdTextureImage{};
    Session* session = s_session.get();
    if (session == nullptr) return 0;
    ++session->draw_queries;
    // Replacing only, from a page where the hash-named pack tracks no upload it could replace, or
    // the name-keyed pack nothing that could give a part: the common draw needs no query.
    if (session->replacements && !session->dump &&
        (session->beetle != nullptr ? hd_texture_pack_page_replaceable(session->beetle, texpage)
                                    : duck_texture_pack_page_may_match(session->duck, texpage)) == 0)
        return 0;
    HdTextureDrawQuery q{};
    if (!hd_texture_draw_query_build(texpage, clut_x, clut_y, limits, window, s_vram, &q)) return 0;
    dump(*session, q, semi);
    if (!session->replacements) return 0;
    if (session->beetle == nullptr) return duck_lookup(*session, q, semi, ask_renderer, image);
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
    return finish(*session, lease, image);
}

}  // namespace

namespace hd_session {

Session* current() { return s_session.get(); }
uint16_t* vram() { return s_vram; }

void tracking_reset(Session& session) {
    gl_renderer_clear_hd_texture_cache();
    session.compositions.entries.clear();
    session.compositions.bytes = 0;
    session.copy_pending = false;
    hd_texture_pack_reset_tracking(session.beetle);
    duck_texture_pack_reset_tracking(session.duck);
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
        } else if (!hd_texture_pack_create(root.c_str(), &session->beetle, message, sizeof message) &&
                   std::strstr(message, " resolves outside the pack folder") != nullptr) {
            // A flat pack whose picture leads out of the folder: refused by name, never served as
            // a name-keyed pack with folders created inside it.
            put(error, error_size, message);
            return 0;
        }
        if (session->beetle == nullptr) {
            const fs::path base = folder.filename() == "replacements" ? folder.parent_path() : folder;
            for (const char* made : {"replacements", "dumps"}) {
                const int code = path_make_folders((base / made).string());
                if (code != 0) {
                    put(error, error_size, "cannot create " + (base / made).string() + ": " + std::strerror(code));
                    return 0;
                }
            }
        }
        if (!duck_texture_pack_create(root.c_str(), &session->duck, message, sizeof message)) {
            put(error, error_size, message);
            return 0;
        }
    } catch (const std::exception& e) {
        put(error, error_size, e.what());
        return 0;
    }
    if (session->replacements) preload(*session);
    if (s_session) {
        gl_renderer_clear_hd_texture_cache();
        char flush_message[256] = "";
        if (duck_texture_pack_flush_dumps(s_session->duck, flush_message, sizeof flush_message) < 0) {
            take_dump_failure(*s_session, flush_message, false);
            put(error, error_size, flush_message);
            return 0;
        }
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
    DuckTexturePackInfo duck{};
    duck_texture_pack_get_info(s_session->duck, &duck);
    const bool beetle = s_session->beetle != nullptr;
    std::printf("psxzorv: texture pack '%s': %zu replacements, %zu ambiguous, %zu ignored\n", root.c_str(),
                size_t(beetle ? info.replacement_count : duck.replacement_count),
                size_t(beetle ? info.ambiguous_count : duck.ambiguous_count), size_t(duck.ignored_count));
    std::fflush(stdout);
    if (duck.message != nullptr && duck.message[0] != '\0') std::fprintf(stderr, "psxzorv: texture pack: %s\n", duck.message);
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
    if (!want) {
        char message[256] = "";
        if (duck_texture_pack_flush_dumps(session->duck, message, sizeof message) < 0) {
            take_dump_failure(*session, message, true);
            return;
        }
    }
    if (want && !session->replacements) hd_session::tracking_reset(*session);
    gl_renderer_set_hd_texture_mode(want || session->replacements ? 1 : 0);
    session->dump = want;
    session->dump_failed = false;
}

extern "C" void gpu_hd_textures_suppress_dumps(int on) {
    s_suppress_dumps = on != 0;
}

extern "C" int gpu_hd_textures_replacements_enabled(void) { return s_session && s_session->replacements ? 1 : 0; }

extern "C" int gpu_hd_textures_dump_enabled(void) { return s_session && s_session->dump ? 1 : 0; }
extern "C" int gpu_hd_textures_active(void) {
    return s_session && (s_session->replacements || s_session->dump) ? 1 : 0;
}

extern "C" void gpu_hd_textures_get_diag(GpuHdTextureDiag* out) {
    if (out == nullptr) return;
    *out = GpuHdTextureDiag{};
    out->root = "";
    out->diagnostic = "";
    Session* session = s_session.get();
    if (session == nullptr) return;
    gl_renderer_render_thread_sync("hd_diag");
    out->root = session->root.c_str();
    out->active = gpu_hd_textures_active();
    out->replacements = session->replacements;
    out->dump = session->dump && !session->dump_failed;
    out->format = session->beetle != nullptr ? 1 : 2;
    HdTexturePackInfo info{};
    hd_texture_pack_get_info(session->beetle, &info);
    DuckTexturePackInfo duck{};
    duck_texture_pack_get_info(session->duck, &duck);
    out->replacement_count = session->beetle != nullptr ? info.replacement_count : duck.replacement_count;
    out->draw_queries = session->draw_queries;
    out->matched_draws = session->matched_draws;
    out->ready_draws = session->ready_draws;
    out->applied_draws = session->applied_draws;
    out->dumped_textures = duck.dumped_textures;
    out->pending_dump_sources = duck.pending_dump_sources;
    out->composition_hits = session->compositions.hits;
    out->composition_builds = session->compositions.builds;
    out->composition_pixels = session->compositions.pixels;
    out->gl_uploads = session->gl_uploads;
    out->gl_evictions = session->gl_evictions;
    out->decoded_images = duck.decoded_images;
    out->decode_evictions = duck.decode_evictions;
    out->decoded_bytes = duck.decoded_bytes;
    std::string diagnostic = duck.message != nullptr ? duck.message : "";
    if (!diagnostic.empty() && !session->last_error.empty()) diagnostic += "; ";
    diagnostic += session->last_error;
    if (session->diagnostics.empty() || session->diagnostics.back() != diagnostic)
        session->diagnostics.push_back(std::move(diagnostic));
    out->diagnostic = session->diagnostics.back().c_str();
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
                                               uint32_t window, int semi, GpuHdTextureImage* image) {
    return lookup(texpage, clut_x, clut_y, limits, window, semi, true, image);
}

extern "C" int gpu_hd_textures_acquire_draw(uint16_t texpage, int clut_x, int clut_y, const int* limits,
                                            uint32_t window, int semi, GpuHdTextureImage* image) {
    return lookup(texpage, clut_x, clut_y, limits, window, semi, false, image);
}

extern "C" void gpu_hd_textures_release_image(GpuHdTextureImage* image) {
    if (image == nullptr) return;
    if (Lease* lease = static_cast<Lease*>(image->lease)) {
        hd_texture_pixels_release(&lease->beetle);
        duck_texture_pixels_release(&lease->duck);
        delete lease;
    }
    *image = GpuHdTextureImage{};
}

extern "C" void gpu_hd_textures_observe_draw(uint16_t texpage, int clut_x, int clut_y, const int* rect,
                                             uint32_t window, int semi) {
    Session* session = s_session.get();
    if (session == nullptr || !session->dump || session->dump_failed || rect == nullptr) return;
    HdTextureDrawQuery q{};
    if (!hd_texture_draw_query_build(texpage, clut_x, clut_y, rect, window, s_vram, &q)) return;
    ++session->draw_queries;
    dump(*session, q, semi);
}
