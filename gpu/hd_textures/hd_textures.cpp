// The table through which the back-end layer reaches the replacement-texture session's notes.
#include "gpu/hd_textures/hd_textures.h"

static const GpuHdTextureServices hd_default_services = {
    gpu_hd_textures_set_vram,     gpu_hd_textures_active,       gpu_hd_textures_dump_enabled,
    gpu_hd_textures_invalidate,   gpu_hd_textures_begin_upload, gpu_hd_textures_track_upload,
    gpu_hd_textures_begin_copy,   gpu_hd_textures_end_copy,     gpu_hd_textures_observe_draw,
};

static const GpuHdTextureServices* hd_services = &hd_default_services;

extern "C" const GpuHdTextureServices* gpu_hd_texture_services(void) { return hd_services; }

extern "C" void gpu_hd_texture_services_install(const GpuHdTextureServices* services) {
    hd_services = services ? services : &hd_default_services;
}
