// Replacement textures for plugins: the running plugin's pack folder opened as the session.
#pragma once

extern "C" {

// Opens the running plugin's resource `resource` as the texture pack with the two switches;
// 1 when the session is open, 0 (with a message) otherwise.
int psx_mod_set_hd_texture_pack(const char* resource, int replacements, int dump);

}  // extern "C"
