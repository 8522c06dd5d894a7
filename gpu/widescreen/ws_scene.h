// Scene classification: whether the current frame is a wide frame or presents at native 4:3.
#pragma once

#include <cstdint>

extern "C" {

typedef int32_t (*PsxWsScenePredicate)(void);

// 1 when the current frame presents at native 4:3, 0 when it is wide.
int gpu_ws_present_native_43(void);
// 1 when the current frame counts as gameplay.
int ws_game_mode(void);
// 1 in native-wide mode on a frame that is not presented at 4:3.
int ws_native_wide_active(void);
// The GTE projected n vertices (1 for RTPS, 3 for RTPT).
void psx_ws_note_gte_project(int n);
// Install (or with null remove) the mods' scene predicates.
void psx_mod_set_world_scene_predicate(PsxWsScenePredicate fn);
void gpu_ws_set_native_scene_predicate(PsxWsScenePredicate fn);
void psx_mod_set_retained_scene_predicate(PsxWsScenePredicate fn);

}  // extern "C"

// The evidence the widescreen debug record shows.
struct WsSceneDebug {
    int32_t last_sprite_tag, previous_projection_count, last_repeated_3d, last_repeated_offscreen;
};
WsSceneDebug ws_scene_debug(void);
// A sprite tag was made in the current frame.
void ws_scene_note_sprite_tag(void);
