// Precise geometry for a game run. Until the mod runtime's geometry requests are built, no mod or
// session request is ever made; the decision is the player's wish under the environment's
// overrides.
#include "gpu/pgxp/pgxp_session.h"

#include <cstdlib>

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
    if (report) *report = r;
    const uint64_t geometry = pick(r.env_geometry, wishes_apply && s.geometry_correction) > 0;
    const uint64_t perspective = pick(r.env_perspective, wishes_apply && s.perspective_texturing) > 0;
    const uint64_t cpu_mode = pick(r.env_cpu_mode, wishes_apply && s.cpu_mode) > 0;
    const uint64_t culling = r.env_culling > 0;
    return {geometry | (perspective << 32), cpu_mode | (culling << 32)};
}
