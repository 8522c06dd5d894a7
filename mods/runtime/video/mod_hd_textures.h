// Replacement textures for plugins: the running plugin's pack folder opened as the session.
#pragma once

extern "C" {

// Opens the running plugin's resource `resource` as the texture pack with the two switches;
// 1 when the session is open, 0 (with a message) otherwise.
int psx_mod_set_hd_texture_pack(const char* resource, int replacements, int dump);
// Switches dumping of unknown textures; 0 while no pack folder is open.
int psx_mod_set_hd_texture_dump(int dump);
// Opens the current pack folder again; 0 (with a message) when it cannot.
int psx_mod_reload_hd_texture_pack(void);

}  // extern "C"
