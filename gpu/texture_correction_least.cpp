// Stand-in until the GPU enhancement switches are built: texture correction only decides, with
// geometry correction and the widescreen precise NCLIP, whether precise geometry is on.
#include "gpu/texture_correction_least.h"

#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp.h"
#include "gpu/widescreen/ws_config.h"

static int s_texture_correction = 0;

extern "C" void gpu_texture_correction_set(int on) {
    s_texture_correction = on != 0;
    gpu_pgxp_rederive_enable();
}

extern "C" int gpu_texture_correction_enabled(void) { return s_texture_correction; }

extern "C" void gpu_pgxp_rederive_enable(void) {
    pgxp_set_enabled(s_texture_correction || gte_geometry_correction_enabled() || gpu_ws_precise_nclip_enabled());
}
