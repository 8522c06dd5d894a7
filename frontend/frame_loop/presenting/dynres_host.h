// Host side of dynamic resolution: the two controllers set up with their floor and ceiling, a
// chosen level carried into the renderer with its cost measured, forcing, and the status report.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gpu/opengl/resolution/gl_dynres_ctl.h"

extern "C" {

// (Re)initialises the controllers from the run's settings and the renderer's ceiling.
void dynres_setup(void);
// Steps the renderer to `level` unless it is there already.
void dynres_apply_level(int level);
// Forces (level > 0) or releases the controller in use; the level in force, -1 when disabled.
int psx_dynres_force(int level);
// Any pointer may be null.
void psx_dynres_summary(int* enabled, int* scale, int* floor, int* ceiling);
// The state as JSON members without braces; the snprintf result.
int psx_dynres_status_json(char* buffer, size_t size);

}  // extern "C"

// The host record the frame loop's sample reads and feeds.
struct DynresHost {
    int enabled = 0;
    DynresController res{};
    DynrtController rt{};
    int rt_mode = 0;  // the render-thread controller is in use
    int forced = 0;   // PSX_DYNRES_FORCE, 0 none
    void* trace = nullptr;  // FILE*
    double start_s = 0.0;
    uint64_t step_ticks = 0;          // total time in scale steps
    uint64_t step_ticks_unsampled = 0;  // since the frame loop's last sample
    int last_from = 0, last_to = 0, have_last = 0, step_noted = 0;
    double last_ms = 0.0, last_interval_ms = 0.0;
    double hold_request_s = 0.0;  // asked by pause loops and savestate loads
    const char* hold_reason = "";
};
DynresHost& dynres_host(void);

// The floor level for a floor code: fixed presets give their scale, heights their multiple of the
// native lines, "display" and "auto" the display height; within 1..ceiling.
int dynres_floor_level(int floor_code, int effective_code, int display_lines, int native_lines, int ceiling);
// The up-blocked object's text ("\"n\":s" entries) for the levels floor..ceiling, cut before 231 characters.
void dynres_up_blocked_text(char* out, size_t size, int floor, int ceiling, double (*blocked)(int level));
