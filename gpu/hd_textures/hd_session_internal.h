// The replacement-texture session record, shared by the session's opening, lookups and VRAM events.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "gpu/hd_textures/composition/composition.h"
#include "gpu/name_keyed_pack/duck_texture_pack.h"
#include "gpu/textures/hd_texture_pack.h"

namespace hd_session {

struct Session {
    std::string root;
    HdTexturePack* beetle = nullptr;
    DuckTexturePack* duck = nullptr;
    bool replacements = false;
    bool dump = false;
    bool dump_failed = false;
    bool copy_pending = false;
    std::string last_error;
    std::list<std::string> diagnostics;  // every diagnostic text handed out, newest last
    std::vector<std::array<uint16_t, 4>> restage;
    hd_composition::Cache compositions;  // upload rectangles x, y, w, h, oldest first
    uint64_t draw_queries = 0, matched_draws = 0, ready_draws = 0, applied_draws = 0;
    uint64_t gl_uploads = 0, gl_evictions = 0;

    ~Session() {
        hd_texture_pack_destroy(beetle);
        duck_texture_pack_destroy(duck);
    }
};

// The open session or null; the bound VRAM or null.
Session* current();
uint16_t* vram();
// Drops the renderer's replacement textures and all upload tracking; keeps switches, counters and
// the restage list.
void tracking_reset(Session& session);

}  // namespace hd_session
