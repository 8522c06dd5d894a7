// Precise-geometry requests of the mod runtime's plugins: the mod request and the session request.
#include "gpu/pgxp/pgxp_requests.h"

namespace {

struct ModRequest {
    int want = 0, cpu_mode = 0, culling = 0;
};
struct SessionRequest {
    int requested = 0, geometry = 0, perspective = 0;
};

ModRequest s_mod;
SessionRequest s_session;

}  // namespace

extern "C" void pgxp_mod_request(int want, int cpu_mode, int culling) {
    s_mod.want = want != 0;
    s_mod.cpu_mode = want != 0 && cpu_mode != 0;
    s_mod.culling = want != 0 && culling != 0;
}

extern "C" int pgxp_mod_requested(int* cpu_mode, int* culling) {
    if (cpu_mode) *cpu_mode = s_mod.cpu_mode;
    if (culling) *culling = s_mod.culling;
    return s_mod.want;
}

extern "C" int pgxp_mod_request_take(int* cpu_mode, int* culling) {
    const int want = pgxp_mod_requested(cpu_mode, culling);
    s_mod = {};
    return want;
}

extern "C" void psx_pgxp_session_request_corrections(int geometry, int perspective) {
    s_session = {1, geometry != 0, perspective != 0};
}

extern "C" void psx_pgxp_session_reset(void) {
    s_mod = {};
    s_session = {};
}

int pgxp_session_request_take(int* geometry, int* perspective) {
    *geometry = s_session.geometry;
    *perspective = s_session.perspective;
    const int requested = s_session.requested;
    s_session.requested = 0;
    return requested;
}
