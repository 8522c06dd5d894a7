// Replacement textures for plugins: opens the running plugin's selected pack folder.
#include "mods/mod_hd_textures.h"

#include <cstdio>

#include "gpu/hd_textures/hd_textures_session.h"
#include "mods/feature_options.h"

extern "C" int psx_mod_set_hd_texture_pack(const char* resource, int replacements, int dump) {
    char path[4096];
    if (!psx_mod_current_resource_path(resource, path, sizeof path) || path[0] == '\0') {
        std::fprintf(stderr, "psxzorv: HD textures require a selected pack folder\n");
        return 0;
    }
    char error[512];
    if (!gpu_hd_textures_configure(path, replacements, dump, error, sizeof error)) {
        std::fprintf(stderr, "psxzorv: HD textures: %s\n", error);
        return 0;
    }
    std::printf("psxzorv: HD textures: %s (replacements %s, dumping %s)\n", path, replacements ? "on" : "off",
                dump ? "on" : "off");
    return 1;
}
