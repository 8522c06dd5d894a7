// Precise geometry for a game run: the player's wish, a plugin's mod and session requests and the
// environment's overrides.
#include "gpu/pgxp/pgxp_session.h"

#include <cstdlib>

#include "gpu/pgxp/pgxp_requests.h"
#include "runtime/env_switch.h"

namespace {

// -1 when unset or empty, else 1 for a non-zero number and 0 for zero.
int32_t env_flag(const char* name) {
    const char* value = env_switch_text(name);
    if (value == nullptr || value[0] == '\0') return -1;
    return std::atoi(value) != 0 ? 1 : 0;
}

int32_t pick(int32_t env, int32_t wish) { return env >= 0 ? env : wish; }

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
    return {geometry | (perspective << 32), cpu_mode | (culling << 32)};
}
