// Hands the GPU, widescreen and mod services of the overlay services record and the GTE replay of
// the shadow comparison to the runtime, which cannot name them itself (those areas lie above it).
#include "frontend/overlay/overlay_services_start.h"

#include "gpu/gte/gte.h"
#include "gpu/gte/gte_nclip.h"
#include "gpu/gte/gte_precision.h"
#include "gpu/pgxp/pgxp_cpu.h"
#include "gpu/source_gpu.h"
#include "gpu/widescreen/backgrounds/ws_backdrop.h"
#include "gpu/widescreen/culling/ws_cone.h"
#include "gpu/widescreen/ws_config.h"
#include "gpu/widescreen/culling/ws_cull.h"
#include "gpu/widescreen/ws_tags.h"
#include "mods/runtime/guest_access.h"
#include "mods/runtime/hooks/guest_hooks.h"
#include "mods/runtime/hooks/mod_immediate_sites.h"
#include "runtime/overlay/overlay_services.h"
#include "runtime/overlay/shadow/overlay_shadow.h"

namespace {

template <typename T>
void provide(int slot, T* function) {
    overlay_services_provide(slot, reinterpret_cast<const void*>(function));
}

}  // namespace

void overlay_services_start(void) {
    provide(4, gte_execute);
    provide(12, psx_ws_backdrop_x);
    provide(13, psx_ws_x_margin);
    provide(14, psx_ws_sprite_tag);
    provide(15, psx_ws_backdrop_value);
    provide(29, gte_read_data);
    provide(30, gte_read_ctrl);
    provide(31, gte_write_data);
    provide(32, gte_write_ctrl);
    provide(34, psx_ws_player_x_bound);
    provide(35, gte_precision_store_word);
    provide(36, psx_ws_depth_bound);
    provide(37, psx_ws_plane_nx);
    provide(38, psx_ws_xclip_bound);
    provide(39, psx_ws_cull_keep_result);
    provide(40, psx_ws_aspect_cone_result);
    provide(41, psx_ws_angle_widen);
    overlay_services_provide(43, &pgxp_hooks_table);
    provide(44, psx_ws_screen_x_bound);
    provide(45, psx_mod_function_entry);
    provide(47, psx_ws_masked_reject);
    provide(48, psx_ws_nclip_branch);
    provide(49, psx_ws_cull_scale);
    provide(50, gte_nclip_exact_sign);
    provide(51, psx_mod_instruction);
    provide(52, psx_mod_memory_address);
    provide(53, psx_mod_immediate_select);
    provide(54, psx_mod_try_function_replacement);
    provide(58, source_gpu_runtime_latch_bltz);
    static const OverlayShadowGteOps shadow_gte = {gte_replay_side_effects_begin, gte_replay_side_effects_end,
                                                   gte_precision_speculative_end};
    overlay_shadow_set_gte_ops(&shadow_gte);
}
