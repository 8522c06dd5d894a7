// Replacement textures for plugins: opens the running plugin's selected pack folder, switches its
// dumping and reloads it.
#include "mods/runtime/video/mod_hd_textures.h"

#include <cstdio>
#include <string>

#include "gpu/hd_textures/hd_textures_session.h"
#include "mods/package_store/selection/feature_options.h"
#include "mods/runtime/video/texture_install_check.h"

extern "C" int psx_mod_set_hd_texture_pack(const char* resource, int replacements, int dump) {
    char path[4096];
    if (!psx_mod_current_resource_path(resource, path, sizeof path) || path[0] == '\0') {
        std::fprintf(stderr, "psxzorv: HD textures require a selected pack folder\n");
        return 0;
    }
    // The pack folder that the install check found in the selected folder, when it found one.
    const std::string folder = PSXZorvV4::texture_pack_folder(path);
    char error[512];
    if (!gpu_hd_textures_configure(folder.c_str(), replacements, dump, error, sizeof error)) {
        std::fprintf(stderr, "psxzorv: HD textures: %s\n", error);
        return 0;
    }
    std::printf("psxzorv: HD textures: %s (replacements %s, dumping %s)\n", folder.c_str(), replacements ? "on" : "off",
                dump ? "on" : "off");
    return 1;
}

extern "C" int psx_mod_set_hd_texture_dump(int dump) {
    GpuHdTextureDiag diag{};
    gpu_hd_textures_get_diag(&diag);
    if (diag.root[0] == '\0') return 0;
    gpu_hd_textures_set_dump_enabled(dump);
    return 1;
}

extern "C" int psx_mod_reload_hd_texture_pack(void) {
    char error[512];
    const int reloaded = gpu_hd_textures_reload(error, sizeof error);
    if (!reloaded) std::fprintf(stderr, "psxzorv: HD textures: %s\n", error);
    return reloaded;
}
