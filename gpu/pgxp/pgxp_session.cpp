// Precise geometry for a game run: the player's wish, a plugin's mod and session requests and the
// environment's overrides.
#include "gpu/pgxp/pgxp_session.h"

#include "gpu/enhancements.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/pgxp/pgxp_requests.h"
#include "runtime/env_switch.h"

namespace {

// -1 when unset, else 1 when the value is not empty and does not begin with '0'.
int32_t env_flag(const char* name) {
    if (!env_switch_set(name)) return -1;
    return env_switch_on(name) ? 1 : 0;
}

}  // namespace

extern "C" PsxPgxpArmResult psx_pgxp_session_arm(const PsxPgxpSessionSettings* settings, PsxPgxpArmReport* report) {
    const PsxPgxpSessionSettings none{};
    const PsxPgxpSessionSettings& s = settings ? *settings : none;
    const bool wishes_apply = s.mod_only == 0;
    PsxPgxpArmReport r{};
    r.settings_geometry = s.geometry_correction;
    r.settings_perspective = s.perspective_texturing;
    r.settings_cpu_mode = s.cpu_mode;
    r.env_geometry = env_flag("PSX_GEOMETRY_CORRECTION");
    r.env_perspective = env_flag("PSX_PERSPECTIVE_TEXTURING");
    r.env_cpu_mode = env_flag("PSX_PGXP_CPU_MODE");
    r.env_culling = env_flag("PSX_PGXP_CULLING");
    r.mod_only = s.mod_only;
    r.netplay = s.netplay;
    r.geometry_explicit = s.geometry_correction_explicit;
    r.perspective_explicit = s.perspective_texturing_explicit;
    int mod_cpu = 0, mod_culling = 0, session_geometry = 0, session_perspective = 0;
    const int mod = pgxp_mod_request_take(&mod_cpu, &mod_culling);
    const int session = pgxp_session_request_take(&session_geometry, &session_perspective);
    r.mod_wanted = mod;
    r.mod_cpu_mode = mod_cpu;
    r.mod_culling = mod_culling;
    r.session_requested = session;
    r.session_geometry = session_geometry;
    r.session_perspective = session_perspective;
    if (report) *report = r;
    // With both requests the session's corrections decide what the mod request turns on.
    const bool both = mod && session;
    const bool mod_geometry = both ? session_geometry != 0 : mod != 0;
    const bool mod_perspective = both ? session_perspective != 0 : mod != 0;
    const bool base = wishes_apply && !both;
    const auto decide = [&](int32_t env, int32_t explicit_set, int32_t wish, bool requested) -> uint64_t {
        if (env >= 0) return env > 0;
        if (explicit_set) return wish != 0;
        return (wish != 0 && base) || requested;
    };
    const uint64_t geometry = decide(r.env_geometry, s.geometry_correction_explicit, s.geometry_correction, mod_geometry);
    const uint64_t perspective =
        decide(r.env_perspective, s.perspective_texturing_explicit, s.perspective_texturing, mod_perspective);
    const uint64_t culling =
        s.netplay || !geometry ? 0 : r.env_culling >= 0 ? uint64_t(r.env_culling > 0) : uint64_t(mod && mod_culling);
    const uint64_t cpu_mode =
        r.env_cpu_mode >= 0 ? uint64_t(r.env_cpu_mode > 0) : uint64_t((mod && mod_cpu) || (s.cpu_mode && wishes_apply));
    pgxp_set_tolerance(s.tolerance_given ? s.tolerance : 0.5f);
    pgxp_set_position_fallback(s.position_fallback_given ? s.position_fallback : 1);
    pgxp_set_preserve_projection(s.preserve_projection);
    pgxp_set_culling(int(culling));
    gte_geometry_correction_set(int(geometry));
    gpu_texture_correction_set(int(perspective));
    pgxp_set_cpu_mode(int(cpu_mode));
    return {geometry | (perspective << 32), cpu_mode | (culling << 32)};
}
