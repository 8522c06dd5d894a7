// The replacement-texture session that a plugin opens on a pack folder, and the install check the
// mod runtime and the launcher run on a folder the player selected.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the game ids a pack's texture-pack.toml declares; false with the reader's own text in
// `error` when the file cannot be read or holds no list of strings `game_ids`. The TOML reader
// lives above the GPU, so the mod runtime installs it.
using GpuHdPackIdsReader = bool (*)(const std::string& manifest, std::vector<std::string>* ids, std::string* error);
void gpu_hd_textures_set_pack_ids_reader(GpuHdPackIdsReader reader);

extern "C" {

// Opens the session on `path` with the two switches, creating its "replacements" and "dumps"
// folders; an empty path with both switches off closes it. 1, or 0 with a one-line reason.
int gpu_hd_textures_configure(const char* path, int replacements, int dumps, char* error, size_t error_size);
// The session's diagnostics, under the names the debug server reports them by. `root` and
// `diagnostic` are never null: without a session both are empty texts; with one they stay valid
// until the session ends, and two calls with the same diagnostic message hand out the same pointer.
struct GpuHdTextureDiag {
    const char* root;
    int32_t active;
    int32_t replacements;
    int32_t dump;
    int32_t format;
    uint64_t draw_queries, matched_draws, ready_draws, applied_draws;
    uint64_t dumped_textures;
    uint64_t replacement_count;
    const char* diagnostic;
    uint64_t pending_dump_sources;
    uint64_t composition_hits, composition_builds, composition_pixels, gl_uploads, gl_evictions;
    uint64_t decoded_images, decode_evictions, decoded_bytes;
};
// Fills `out` (nothing for a null record).
void gpu_hd_textures_get_diag(GpuHdTextureDiag* out);
// Switches the open session's dumping of unknown textures.
void gpu_hd_textures_set_dump_enabled(int on);
// The replacements switch of the open session; 0 without one.
int gpu_hd_textures_replacements_enabled(void);
// While on, lookups and observations still count but dump nothing: frame generation sets it while
// it replays captured draws.
void gpu_hd_textures_suppress_dumps(int on);
// Opens the session's pack folder again with the same switches; 1, or 0 with a one-line reason
// ("No texture-pack session is active." without a session).
int gpu_hd_textures_reload(char* error, size_t error_size);
// The pack's upload tracking for savestates and rewind: 1 with a new malloc'd blob ("PHDR", version
// 2, the CRC-32 of VRAM, the pack identity, then the tracking), 0 with a null buffer when no pack is
// active. The load takes a blob back when its header, pack and VRAM match; 0 otherwise.
int gpu_hd_textures_residency_save(uint8_t** buffer, size_t* size);
int gpu_hd_textures_residency_load(const uint8_t* bytes, size_t size);
// Drops all upload tracking and the renderer's replacement textures; switches and counters stay.
void gpu_hd_textures_reset_tracking(void);
// Rebuilds the tracking from the recent matching uploads after VRAM was replaced wholesale.
void gpu_hd_textures_restage(void);
// The tracked uploads covering VRAM point (x, y) as JSON objects separated by commas; their count.
int gpu_hd_textures_debug_uploads_at(int x, int y, char* buffer, size_t size);
// Ends the session (done at every plugin activation).
void gpu_hd_textures_shutdown(void);
// Non-zero when `folder` holds exactly one pack for `game_id`; the pack's absolute path goes to
// `pack_path`, a one-line verdict for the player to `status`. Changes nothing on disk.
int gpu_hd_textures_validate_install(const char* folder, const char* game_id, char* pack_path, size_t pack_size,
                                     char* status, size_t status_size);

}  // extern "C"
