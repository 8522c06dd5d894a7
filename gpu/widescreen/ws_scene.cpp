// Scene classification: projection and off-screen evidence per frame, the 3D hold, retained scenes
// and the movie check decide whether a frame is shown wide or at native 4:3.
#include <cstdlib>

#include "gpu/display.h"
#include "gpu/gp0/gp0_execute.h"
#include "gpu/gpu_host_hooks.h"
#include "gpu/widescreen/ws_internal.h"
#include "gpu/widescreen/ws_scene.h"
#include "gpu/widescreen/ws_services.h"
#include "gpu/widescreen/views/ws_viewport.h"
#include "runtime/env_switch.h"

namespace {

constexpr int32_t kLongAgo = -1000;

struct Scene {
    int32_t projection_frame = -1, projection_count = 0, previous_count = 0;
    int32_t last_3d = kLongAgo, last_repeated_3d = kLongAgo;
    int32_t last_dense = kLongAgo, last_repeated_dense = kLongAgo;
    int32_t last_gte_game = kLongAgo;
    // Off-screen evidence before this frame is forgotten (the GPU's tracker keeps the frames).
    int32_t offscreen_floor = kLongAgo;
    int32_t last_sprite_tag = kLongAgo;
    bool hold = false;
    int32_t hold_frame = 0;
    bool evaluated = false;
    int32_t last_evaluation = 0;
    int32_t display_check_frame = -1;
    bool movie = false;
    bool retained_valid = false;
    int retained_decision = 1;
    bool latch = false;
    uint32_t latched_key = 0;
    PsxWsScenePredicate world = nullptr, native = nullptr, retained = nullptr;
    int force_2d = -1;
};

Scene scene;

// Frames since `frame`, in unsigned 32-bit arithmetic.
uint32_t age(int32_t frame) { return ws_frame() - uint32_t(frame); }

// The last frame with more than 3 polygons far beyond the screen edges that directly followed
// another such frame, as the GPU's command execution tracks it.
int32_t last_repeated_offscreen() {
    const GpuOffscreenTracker* t = gp0_offscreen_tracker();
    if (t->reached_four == 0 || t->consecutive_four == 0) return kLongAgo;
    const int32_t frame = int32_t(t->consecutive_four);
    return frame > scene.offscreen_floor ? frame : kLongAgo;
}

bool force_2d() {
    if (scene.force_2d < 0) {
        scene.force_2d = env_switch_starts("PSX_WS_FORCE_2D", '1') ? 1 : 0;
    }
    return scene.force_2d == 1;
}

bool gameplay_gate_configured() {
    const WsConfig& c = ws_config();
    return c.gameplay_gate_addr != 0 && c.gameplay_gate_count != 0;
}

bool gameplay_gate_matches() {
    const WsConfig& c = ws_config();
    const uint32_t word = ws_read_u32(c.gameplay_gate_addr);
    for (int i = 0; i < c.gameplay_gate_count; ++i)
        if (c.gameplay_gate_values[i] == word) return true;
    return false;
}

bool native_wide_split() { return ws_local_viewport_native_wide_split(); }

void forget_3d_evidence() {
    const int32_t gone = int32_t(ws_frame()) + kLongAgo;
    scene.last_3d = scene.last_repeated_3d = gone;
    scene.offscreen_floor = int32_t(ws_frame());
    scene.last_dense = scene.last_repeated_dense = gone;
    scene.hold = false;
}

// Steps d to i: the 3D evidence decides (1 = 4:3).
int three_d_test() {
    const int32_t f = int32_t(ws_frame());
    if (ws_bdx_confirmed_at(ws_frame()) && (age(last_repeated_offscreen()) > 6 || age(scene.last_repeated_dense) > 2)) {
        scene.hold = false;
        return 1;
    }
    if (scene.evaluated && f < scene.last_evaluation) scene.hold = false;
    scene.evaluated = true;
    scene.last_evaluation = f;
    if (age(last_repeated_offscreen()) <= 6) {
        scene.hold = true;
        scene.hold_frame = f;
        return 0;
    }
    if (scene.hold && age(scene.last_3d) < 3) {
        scene.hold_frame = f;
        return 0;
    }
    if (scene.hold) {
        if (age(scene.hold_frame) > 6) {
            scene.hold = false;
            return 1;
        }
        return 0;
    }
    return 1;
}

int cache(int result) {
    scene.retained_valid = true;
    scene.retained_decision = result;
    return result;
}

}  // namespace

void ws_scene_reset(void) { scene = Scene{}; }

extern "C" void psx_ws_note_gte_project(int n) {
    const int32_t f = int32_t(ws_frame());
    if (f != scene.projection_frame) {
        scene.previous_count = f == scene.projection_frame + 1 ? scene.projection_count : 0;
        scene.projection_frame = f;
        scene.projection_count = 0;
    }
    scene.projection_count += n;
    if (scene.projection_count >= 512 && f != scene.last_dense) {
        if (f == scene.last_dense + 1) scene.last_repeated_dense = f;
        scene.last_dense = f;
    }
    if (scene.projection_count > 2 && scene.last_gte_game != f && ws_config().gte_game_mode) scene.last_gte_game = f;
    if (scene.projection_count >= 48 && f != scene.last_3d) {
        if (f == scene.last_3d + 1) scene.last_repeated_3d = f;
        scene.last_3d = f;
    }
}

extern "C" int ws_game_mode(void) {
    const WsConfig& c = ws_config();
    if (c.mode == 2 && scene.world && scene.world() != 0) return 1;
    if (native_wide_split()) return 1;
    if (gameplay_gate_configured()) return gameplay_gate_matches() ? 1 : 0;
    if (c.full_2d || force_2d()) return 1;
    if (c.gte_game_mode && age(scene.last_gte_game) < 46) return 1;
    return age(scene.last_sprite_tag) < 3 ? 1 : 0;
}

extern "C" int gpu_ws_present_native_43(void) {
    const WsConfig& c = ws_config();
    if (c.mode == 0) return 0;
    if (scene.native && scene.native() != 0) return 1;
    const bool retained_mode = c.mode == 2 && scene.retained != nullptr;
    int32_t r = 0;
    uint32_t key = 0;
    if (retained_mode) {
        r = scene.retained();
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        key = info.x | info.y << 10;
        if (scene.retained_valid && scene.retained_decision == 1 && scene.latch && r != 1 &&
            !(r == 2 && key == scene.latched_key))
            forget_3d_evidence();
    }
    int result;
    if (!ws_game_mode()) {
        scene.hold = false;
        result = 1;
    } else if ((c.mode == 2 && scene.world && scene.world() != 0) || native_wide_split() || c.full_2d ||
               force_2d() || c.gte_game_mode) {
        result = 0;
    } else {
        result = three_d_test();
    }
    const int32_t f = int32_t(ws_frame());
    if (f != scene.display_check_frame) {
        scene.display_check_frame = f;
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        scene.movie = info.depth24 != 0 || gpu_mdec_recently_active_within(30) != 0;
    }
    if (!retained_mode) return result == 1 ? 1 : (scene.movie ? 1 : 0);
    if (scene.movie) {
        scene.latch = false;
        return cache(1);
    }
    if (r == 2) {
        if (!scene.latch || key != scene.latched_key) {
            scene.latch = false;
            return cache(result);
        }
        return scene.retained_valid ? scene.retained_decision : cache(result);
    }
    if (r == 1) {
        scene.latch = true;
        scene.latched_key = key;
        return scene.retained_valid ? scene.retained_decision : cache(result);
    }
    scene.latch = false;
    return cache(result);
}

WsSceneDebug ws_scene_debug(void) {
    return WsSceneDebug{scene.last_sprite_tag, scene.previous_count, scene.last_repeated_3d, last_repeated_offscreen()};
}

void ws_scene_note_sprite_tag(void) { scene.last_sprite_tag = int32_t(ws_frame()); }

extern "C" int ws_native_wide_active(void) {
    return ws_config().mode == 2 && !gpu_ws_present_native_43() ? 1 : 0;
}

extern "C" void psx_mod_set_world_scene_predicate(PsxWsScenePredicate fn) { scene.world = fn; }
extern "C" void gpu_ws_set_native_scene_predicate(PsxWsScenePredicate fn) { scene.native = fn; }
extern "C" void psx_mod_set_retained_scene_predicate(PsxWsScenePredicate fn) {
    scene.retained = fn;
    scene.retained_valid = false;
    scene.retained_decision = 1;
    scene.latch = false;
    scene.latched_key = 0;
    scene.last_dense = scene.last_repeated_dense = int32_t(ws_frame()) + kLongAgo;
}
